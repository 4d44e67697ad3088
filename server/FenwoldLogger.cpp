#include "FenwoldLogger.h"

#include "FenwoldXMLRPCMessage.h"

#include <Cooperative.h>

#include <algorithm>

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
  // What was logged before goes out first: the server sees the messages in the
  // order they were logged, and none is left queued when the program ends right
  // after its close message. The wait shares the call's own 10 seconds.
  const int full = SynchronousTimeoutMs();
  const std::int64_t start = platform::Milliseconds();
  platform::WaitUntil([this] { return _queue.isEmpty() && !IsBusy(); }, full);
  const auto left = std::max<std::int64_t>(1, full - (platform::Milliseconds() - start));
  const XMLRPC::MessageRef message = MakeMessage(subject, text);
  AddressServer();
  SetTimeouts(static_cast<int>(left), AsynchronousTimeoutMs());
  SendSynchronousMessage(message);
  SetTimeouts(full, AsynchronousTimeoutMs());
}

void FenwoldLogger::RaiseResponseReceived(const QString& methodName, const QVariant& value) {
  if (methodName == kLogMessage) Event_LogMessage();
}

void FenwoldLogger::Event_LogMessage() {
  if (OnLogMessage) OnLogMessage();
}
