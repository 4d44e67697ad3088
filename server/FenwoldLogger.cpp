#include "FenwoldLogger.h"

#include "FenwoldXMLRPCMessage.h"

namespace {
const QString kLogMessage = QStringLiteral("LogMessage");

bool LoggingOn() {
  return HasApp() && App().ServerLoggingOnFWS();
}
} // namespace

XMLRPC::MessageRef FenwoldLogger::MakeMessage(const QString& subject, const QString& text) const {
  auto message = std::make_shared<FenwoldXMLRPCMessage>(kLogMessage);
  message->AddParam(App().ProgramID());
  message->AddParam(subject);
  message->AddParam(text);
  return message;
}

void FenwoldLogger::LogMessage(const QString& subject, const QString& text) {
  if (!LoggingOn()) return;
  if (_queue.size() >= kMaxQueued) return;
  _queue.enqueue(MakeMessage(subject, text));
  if (!IsBusy()) SendNext();
}

void FenwoldLogger::SendNext() {
  if (_queue.isEmpty()) return;
  const XMLRPC::MessageRef next = _queue.dequeue();
  AddressServer();
  SendMessage(next);
}

void FenwoldLogger::Event_CallEnded() {
  SendNext();
}

void FenwoldLogger::LogMessageSynchronous(const QString& subject, const QString& text) {
  if (!LoggingOn()) return;
  const XMLRPC::MessageRef message = MakeMessage(subject, text);
  AddressServer();
  SendSynchronousMessage(message);
}

void FenwoldLogger::RaiseResponseReceived(const QString& methodName, const QVariant& value) {
  if (methodName == kLogMessage) Event_LogMessage();
}

void FenwoldLogger::Event_LogMessage() {
  if (OnLogMessage) OnLogMessage();
}
