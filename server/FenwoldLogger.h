#pragma once
// The server log: "LogMessage" calls with the program identifier, a subject and
// a text. Asynchronous calls made while one is in flight wait in a queue and go
// out in order, one at a time. Nothing is sent while server logging is off.

#include "AppServices.h"
#include "FenwoldXMLRPC.h"

#include <QQueue>
#include <functional>

class FenwoldLogger : public FenwoldXMLRPC, public ServerLog {
public:
  // More waiting calls than this means the server is not keeping up; later ones are dropped.
  static constexpr qsizetype kMaxQueued = 256;

  void LogMessage(const QString& subject, const QString& text) override;
  void LogMessageSynchronous(const QString& subject, const QString& text) override;

  // The holder's handler of the server's answer to an asynchronous log call.
  std::function<void()> OnLogMessage;

  qsizetype QueuedCount() const { return _queue.size(); }

protected:
  // The server has answered an asynchronous log call.
  virtual void Event_LogMessage();
  void RaiseResponseReceived(const QString& methodName, const QVariant& value) override;
  void Event_CallEnded() override;

private:
  XMLRPC::MessageRef MakeMessage(const QString& subject, const QString& text) const;
  void SendNext();

  QQueue<XMLRPC::MessageRef> _queue;
};
