#include "SystemInformation.h"

#include "OsRelease.h"
#include "SystemServerSettings.h"

namespace SystemInformation {

QString MacOSVersion() {
  return OsRelease::VersionId();
}

QString MacOSVersionGeneral() {
  return FirstTwoParts(MacOSVersion());
}

// One reduction for the framework and the server calls.
QString FirstTwoParts(const QString& version) {
  return SystemServerSettings::GeneralVersion(version);
}

} // namespace SystemInformation
