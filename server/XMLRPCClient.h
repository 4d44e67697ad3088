#pragma once
// Carries one XML-RPC call at a time to a server over HTTP or HTTPS and turns the
// reply into a value or a numbered error:
//   500 unreadable reply, 501 empty reply (also a failed or timed-out waiting call),
//   502 HTTP status other than 200/301/302 (and redirects we refuse to follow),
//   503..505 connection failures, or the server's own fault code.
// TLS is always verified. Redirects are followed here, never by Qt.

#include "TrustedCertificates.h"
#include "XMLRPCMessage.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace XMLRPC {

class Client {
public:
  Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  virtual ~Client();

  static constexpr int kSynchronousTimeoutMs = 10000;
  static constexpr int kAsynchronousTimeoutMs = 60000;
  static constexpr int kMaxRedirects = 5;

  QString RPCServer;
  MessageRef LastMessage;

  int RPCPort() const;
  void SetRPCPort(int port) { _overridePort = port; }

  // Posts and returns at once; the outcome comes through the events. An
  // asynchronous call still in flight on this client is abandoned without an event.
  virtual void SendMessage(const MessageRef& message);
  // Posts and waits, at most kSynchronousTimeoutMs in all; no value on failure.
  virtual QVariant SendSynchronousMessage(const MessageRef& message);

  // Shorter deadlines for tools and tests; the defaults are those above.
  int SynchronousTimeoutMs() const { return _synchronousTimeoutMs; }
  int AsynchronousTimeoutMs() const { return _asynchronousTimeoutMs; }
  void SetTimeouts(int synchronousMs, int asynchronousMs) {
    _synchronousTimeoutMs = synchronousMs;
    _asynchronousTimeoutMs = asynchronousMs;
  }

  int LastError() const { return _lastError; }
  QString LastErrorString() const { return _lastErrorString; }
  // True while an asynchronous call is in flight.
  bool IsBusy() const { return _async != nullptr; }

  static QString DefaultUserAgent();

protected:
  virtual void Event_ResponseReceived(const QString& methodName, const QVariant& value) {}
  virtual void Event_ReceiveProgress(const MessageRef& message, double received, double total) {}
  virtual void Event_SendBegin(const MessageRef& message) {}
  virtual void Event_SendComplete(const MessageRef& message) {}
  virtual void Event_SendProgress(const MessageRef& message, double sent, double total) {}
  virtual QString Event_UserAgent() { return {}; }
  // Returns true when the failure was dealt with.
  virtual bool Event_Error(const QString& methodName, int number, const QString& text) { return false; }
  // An asynchronous call has ended, whatever its outcome, and no other is in flight.
  virtual void Event_CallEnded() {}

private:
  struct Request;

  bool IssueError(const MessageRef& message, int number, const QString& text);
  QVariant ProcessResponse(const MessageRef& message, const QByteArray& body);
  bool PrepareUrl(QUrl& url) const;
  QNetworkRequest MakeRequest(const QUrl& url, const QByteArray& userAgent);
  QNetworkReply* Post(const Request& request);
  QByteArray UserAgentText();
  void StartAsync(std::unique_ptr<Request> request);
  void WatchAsync();
  void FinishAsync(QNetworkReply* reply);
  void TimeOutAsync();
  void HandlePage(Request& done, int status);
  void HandleRedirect(std::unique_ptr<Request>& done, int status);
  void EndCall();

  std::unique_ptr<QNetworkAccessManager> _manager;
  std::unique_ptr<Request> _async;
  TrustedCertificates _trust;
  int _overridePort = 0;
  int _synchronousTimeoutMs = kSynchronousTimeoutMs;
  int _asynchronousTimeoutMs = kAsynchronousTimeoutMs;
  bool _secure = false;
  int _lastError = 0;
  QString _lastErrorString;
};

} // namespace XMLRPC
