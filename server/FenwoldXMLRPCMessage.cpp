/*
 * Builds framework calls whose first three parameters come from the current settings. The named
 * constructor delegates to the default one, so those three come before the method name's own
 * parameters.
 */
#include "FenwoldXMLRPCMessage.h"

#include "FrameworkServerSettings.h"

FenwoldXMLRPCMessage::FenwoldXMLRPCMessage() {
  const FrameworkServerSettings& settings = FrameworkServerSettings::Current();
  AddParam(settings.XMLRPCVersion());
  AddParam(settings.CompanyKey());
  AddParam(settings.MachineID());
}

FenwoldXMLRPCMessage::FenwoldXMLRPCMessage(const QString& methodName) : FenwoldXMLRPCMessage() {
  MethodName = methodName;
}
