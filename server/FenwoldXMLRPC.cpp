/*
 * Puts the computer-information call in front of the first asynchronous framework call of a run.
 * Event_SendBegin keeps that first call in mOriginalMessage and sends CreateComputerInformation in
 * its place. The answer sets the run's flag and sends the kept call again. A failure sends it
 * again only when IsCreateComputerInformationRequired is false. Other answers and errors reach the
 * holder's handlers through the Raise methods, which a subclass may take over.
 */
#include "FenwoldXMLRPC.h"

#include "FenwoldXMLRPCMessage.h"
#include "FrameworkServerSettings.h"

const QString FenwoldXMLRPC::kCreateComputerInformation = QStringLiteral("CreateComputerInformation");

void FenwoldXMLRPC::AddressServer() {
  RPCServer = FrameworkServerSettings::Current().ServerUrl();
}

void FenwoldXMLRPC::Event_SendBegin(const XMLRPC::MessageRef& message) {
  if (FrameworkServerSettings::Current().IsComputerInformationCreated()) return;
  // The information call must not hold itself back, and while a call is already kept, later calls
  // pass through unchanged.
  if (message->MethodName == kCreateComputerInformation || mOriginalMessage) return;
  mOriginalMessage = message;
  // This goes through SendMessage again, so LastMessage changes and the call now being begun is
  // not posted.
  CreateComputerInformation();
}

void FenwoldXMLRPC::CreateComputerInformation() {
  const FrameworkServerSettings& settings = FrameworkServerSettings::Current();
  auto message = std::make_shared<FenwoldXMLRPCMessage>(kCreateComputerInformation);
  message->AddParam(QStringLiteral("Mac"));
  message->AddParam(settings.MacOSVersionGeneral());
  message->AddParam(settings.CPUBrandString());
  message->AddParam(settings.ProcessorCount());
  message->AddParam(settings.PhysicalRAM() / 1024.0 / 1024.0);
  AddressServer();
  SendMessage(message);
}

void FenwoldXMLRPC::Event_ResponseReceived(const QString& methodName, const QVariant& value) {
  if (methodName == kCreateComputerInformation) {
    FrameworkServerSettings::Current().SetComputerInformationCreated(true);
    // The kept call is sent again; its SendBegin now finds the flag set and lets it pass.
    if (mOriginalMessage) SendMessage(mOriginalMessage);
    return;
  }
  RaiseResponseReceived(methodName, value);
}

bool FenwoldXMLRPC::Event_Error(const QString& methodName, int number, const QString& text) {
  // A failed information call still lets the kept call go, with its error left unreported, only
  // when the information is not required. Every other error is raised to the holder.
  if (methodName == kCreateComputerInformation && mOriginalMessage && !IsCreateComputerInformationRequired)
    SendMessage(mOriginalMessage);
  else
    RaiseError(methodName, number, text);
  // The result is always false, so the client's IssueError returns true for every error on this
  // client.
  return false;
}

void FenwoldXMLRPC::RaiseError(const QString& methodName, int number, const QString& text) {
  if (OnError) OnError(methodName, number, text);
}

void FenwoldXMLRPC::RaiseResponseReceived(const QString& methodName, const QVariant& value) {
  if (OnResponseReceived) OnResponseReceived(methodName, value);
}
