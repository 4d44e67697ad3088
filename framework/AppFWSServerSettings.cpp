/*
 * Each getter reads the matching field of the AppFWS object held by reference, at the moment it is
 * called.
 */
#include "AppFWSServerSettings.h"

#include "AppFWS.h"

QString AppFWSServerSettings::ServerUrl() const {
  return _app.ServerUrl;
}

QString AppFWSServerSettings::CompanyKey() const {
  return _app.CompanyKey;
}

QString AppFWSServerSettings::XMLRPCVersion() const {
  return _app.XMLRPCVersion;
}
