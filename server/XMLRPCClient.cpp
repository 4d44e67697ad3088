/*
 * Posts XML-RPC calls through Qt's network manager: one asynchronous call at a time, or one
 * waiting call. An asynchronous call is a Request held in _async. SendMessage builds it,
 * StartAsync arms its deadline and posts it, and the reply's finished signal or the timer ends it
 * through FinishAsync or TimeOutAsync. Both take the Request out of _async before any handler
 * runs, so a handler may start the next call. Redirects are followed by hand, errors pass through
 * IssueError to Event_Error, and Event_CallEnded fires only when no new call has been started.
 */
#include "XMLRPCClient.h"

#include "AppServices.h"
#include "Completion.h"
#include "Exceptions.h"
#include "RedirectRule.h"
#include "UncaughtExceptions.h"
#include "XMLRPCResponseReader.h"
#include "XMLRPCSocketError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace XMLRPC {
namespace {

const QString kHttpErrorText = QStringLiteral("Connection did not complete due to HTTP error #");

bool IsWebScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

// A Request is one call in flight: what is posted, the reply, the deadline timer and the redirect
// count. Destroying it drops the reply, so letting go of its unique_ptr abandons the call.
struct Client::Request {
  MessageRef Message;
  QUrl Url;
  QByteArray Body;
  QByteArray UserAgent;
  QNetworkReply* Reply = nullptr;
  QTimer Deadline;
  int Redirects = 0;
  bool TooLarge = false;
  SocketError Failure; // for a call that fails before anything is posted

  void DropReply() {
    if (!Reply) return;
    // Disconnecting first keeps the abort's own signals from reaching the slots. deleteLater is
    // used because the request can be destroyed inside a slot that this reply emitted.
    Reply->disconnect();
    if (!Reply->isFinished()) Reply->abort();
    Reply->deleteLater();
    Reply = nullptr;
  }
  ~Request() { DropReply(); }
};

Client::Client() : _manager(std::make_unique<QNetworkAccessManager>()) {
  // The manager never follows redirects itself; HandleRedirect decides where a call may go.
  _manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

Client::~Client() = default;

int Client::RPCPort() const {
  // An override port takes precedence; otherwise the scheme's default port is used.
  return _overridePort != 0 ? _overridePort : (_secure ? 443 : 80);
}

QString Client::DefaultUserAgent() {
#if defined(__clang__)
  const QString tool = QStringLiteral("Clang " __clang_version__);
#else
  const QString tool = QStringLiteral("GCC " __VERSION__);
#endif
  const QString longVersion = HasApp() ? App().LongVersion() : QString();
  return QStringLiteral("Fenwold Software XML-RPC Client 2.0 (") + tool +
         QStringLiteral("; Mac OS Carbon Mach-O; ") + longVersion + QStringLiteral(")");
}

QByteArray Client::UserAgentText() {
  QString text = Event_UserAgent();
  if (text.isEmpty()) text = DefaultUserAgent();
  return text.toUtf8();
}

bool Client::IssueError(const MessageRef& message, int number, const QString& text) {
  _lastError = number;
  _lastErrorString = text;
  // Stores the number and the text, then returns true exactly when the Event_Error handler returns
  // false.
  return !Event_Error(message ? message->MethodName : QString(), number, text);
}

QVariant Client::ProcessResponse(const MessageRef& message, const QByteArray& body) {
  // The reader reports each fault through IssueError and receives its result.
  return ResponseReader::Read(
      body, [&](int number, const QString& text) { return IssueError(message, number, text); });
}

// The address to post to; false when RPCServer names no http(s) host, in which
// case nothing may leave the program.
bool Client::PrepareUrl(QUrl& url) const {
  url = QUrl(RPCServer.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || !IsWebScheme(url)) return false;
  url.setScheme(_secure ? QStringLiteral("https") : QStringLiteral("http"));
  if (url.port() == -1) url.setPort(RPCPort());
  return true;
}

QNetworkRequest Client::MakeRequest(const QUrl& url, const QByteArray& userAgent) {
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml"));
  request.setRawHeader(QByteArrayLiteral("user-agent"), userAgent);
  // Preparing trust may drop the manager's cached connections when the CA setting has changed.
  _trust.Prepare(request, *_manager);
  return request;
}

QNetworkReply* Client::Post(const Request& request) {
  return _manager->post(MakeRequest(request.Url, request.UserAgent), request.Body);
}

void Client::SendMessage(const MessageRef& message) {
  auto request = std::make_unique<Request>();
  request->Message = RequireObject(message, "SendMessage: message");
  request->UserAgent = UserAgentText();
  request->Body = message->Serialize();
  LastMessage = message;
  // _secure must be set before PrepareUrl, which reads it through the scheme and RPCPort.
  _secure = RPCServer.left(5).compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  Event_SendBegin(message);
  // A SendBegin handler that sent another call through this client has posted it
  // already; that call replaces this one.
  if (LastMessage != message) return;
  // An unusable address still goes through StartAsync, so its failure arrives later through the
  // deadline, like any other failure.
  if (!PrepareUrl(request->Url)) request->Failure = SocketError::ServerNotFound();
  StartAsync(std::move(request));
}

void Client::StartAsync(std::unique_ptr<Request> request) {
  // Resetting first destroys any earlier call, along with its timer and reply, so that call's late
  // signals are ignored.
  _async.reset();
  _async = std::move(request);
  const bool failing = _async->Failure.Number != 0;
  _async->Deadline.setSingleShot(true);
  // The timer belongs to the Request, so this connection ends when the request is replaced or
  // finished.
  QObject::connect(&_async->Deadline, &QTimer::timeout, _manager.get(), [this] { TimeOutAsync(); });
  // A call that has already failed gets a zero-length timer, so TimeOutAsync reports it after
  // SendMessage has returned.
  _async->Deadline.start(failing ? 0 : _asynchronousTimeoutMs);
  if (failing) return;
  _async->Reply = Post(*_async);
  WatchAsync();
}

void Client::WatchAsync() {
  QNetworkReply* reply = _async->Reply;
  QObject::connect(reply, &QNetworkReply::finished, _manager.get(), [this, reply] { FinishAsync(reply); });
  QObject::connect(
      reply, &QNetworkReply::downloadProgress, _manager.get(), [this, reply](qint64 received, qint64 total) {
        // Signals from a reply that is no longer the current call are ignored.
        if (!_async || _async->Reply != reply) return;
        // The reply is aborted once the bytes received or the announced total pass the limit.
        // TooLarge makes FinishAsync report 500 rather than the socket error of the abort.
        if (received > ResponseReader::kMaxReplyBytes || total > ResponseReader::kMaxReplyBytes) {
          _async->TooLarge = true;
          reply->abort();
          return;
        }
        platform::Guard([&] { Event_ReceiveProgress(_async->Message, double(received), double(total)); });
      });
  QObject::connect(
      reply, &QNetworkReply::uploadProgress, _manager.get(), [this, reply](qint64 sent, qint64 total) {
        if (!_async || _async->Reply != reply) return;
        platform::Guard([&] { Event_SendProgress(_async->Message, double(sent), double(total)); });
      });
}

void Client::TimeOutAsync() {
  // Taking the request out of _async first lets the error handler start a new call; EndCall then
  // sees that call and stays quiet.
  std::unique_ptr<Request> done = std::move(_async);
  if (!done) return;
  done->DropReply();
  const SocketError failure = done->Failure;
  // A call that ran out of time ends like a waiting call that got no page: 501.
  platform::Guard([&] {
    // A call that was never posted reports its own failure, such as server not found; a posted
    // call that ran out of time reports 501.
    if (failure.Number != 0)
      IssueError(done->Message, failure.Number, failure.Text);
    else
      IssueError(done->Message, 501, {});
  });
  EndCall();
}

void Client::FinishAsync(QNetworkReply* reply) {
  if (!_async || _async->Reply != reply) return; // an abandoned call's late signal
  std::unique_ptr<Request> done = std::move(_async);
  // A valid status means the server answered with a page; without one, the reply failed below
  // HTTP.
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  platform::Guard([&] {
    if (done->TooLarge) {
      Event_SendComplete(done->Message);
      IssueError(done->Message, 500, {});
    } else if (status.isValid()) {
      HandlePage(*done, status.toInt());
      // HandlePage raises no error for 301 or 302; whether the redirect is followed is decided
      // after it.
      if (status.toInt() == 301 || status.toInt() == 302) HandleRedirect(done, status.toInt());
    } else {
      // The Qt network error is mapped to the client's socket error number and text.
      const SocketError failure = SocketError::FromCode(SocketError::CodeFor(reply->error()));
      IssueError(done->Message, failure.Number, failure.Text);
    }
  });
  EndCall();
}

void Client::HandlePage(Request& done, int status) {
  Event_SendComplete(done.Message);
  // Only a 200 page is parsed, and an invalid value from the reader raises no response event.
  if (status == 200) {
    const QVariant value = ProcessResponse(done.Message, done.Reply->readAll());
    if (value.isValid()) Event_ResponseReceived(done.Message->MethodName, value);
  } else if (status != 301 && status != 302) {
    // Any other status becomes error 502 with the status in the text: 404 gives "...HTTP error
    // #404".
    IssueError(done.Message, 502, kHttpErrorText + QString::number(status));
  }
}

// Re-posts the same request to "Location": at most kMaxRedirects times, and only
// to the server it was meant for, since the body carries the company key and
// the machine identifier.
void Client::HandleRedirect(std::unique_ptr<Request>& done, int status) {
  const QByteArray location = done->Reply->rawHeader(QByteArrayLiteral("Location")).trimmed();
  if (location.isEmpty()) {
    IssueError(done->Message, 500, {});
    return;
  }
  // A relative Location is resolved against the address that was posted to.
  const QUrl target = done->Url.resolved(QUrl::fromEncoded(location));
  // A redirect toward another server, or one past kMaxRedirects re-posts, is reported as 502 with
  // its status.
  if (!RedirectRule::StaysWithServer(done->Url, target) || done->Redirects >= kMaxRedirects) {
    IssueError(done->Message, 502, kHttpErrorText + QString::number(status));
    return;
  }
  if (_async) return; // a handler started another call: this one is abandoned
  // The old reply is dropped before the new post; the request's body and user agent are reused
  // unchanged.
  done->DropReply();
  done->Redirects++;
  done->Url = target;
  done->Reply = Post(*done);
  // Putting the request back into _async makes FinishAsync's EndCall stay silent, so the call ends
  // only once, after its final page.
  _async = std::move(done);
  WatchAsync();
}

void Client::EndCall() {
  // Event_CallEnded fires only when no handler has started another call meanwhile.
  if (!_async) platform::Guard([&] { Event_CallEnded(); });
}

QVariant Client::SendSynchronousMessage(const MessageRef& message) {
  RequireObject(message, "SendSynchronousMessage: message");
  // A waiting call lives on the stack and never touches _async or SendBegin, so it is never held
  // back for the computer-information call.
  Request request;
  request.Message = message;
  request.UserAgent = UserAgentText();
  request.Body = message->Serialize();
  LastMessage = message;
  _secure = RPCServer.left(5).compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  // An unusable address fails at once: the error is raised, and an invalid value is returned.
  if (!PrepareUrl(request.Url)) {
    const SocketError failure = SocketError::ServerNotFound();
    IssueError(message, failure.Number, failure.Text);
    return {};
  }
  platform::Completion done;
  bool tooLarge = false;
  request.Reply = Post(request);
  QNetworkReply* reply = request.Reply;
  // finished also fires after an abort, so a reply that is too large ends the wait early.
  QObject::connect(reply, &QNetworkReply::finished, _manager.get(), [&done] { done.Set(); });
  QObject::connect(reply, &QNetworkReply::downloadProgress, _manager.get(),
                   [&tooLarge, reply](qint64 received, qint64 total) {
                     if (received <= ResponseReader::kMaxReplyBytes &&
                         total <= ResponseReader::kMaxReplyBytes)
                       return;
                     tooLarge = true;
                     reply->abort();
                   });
  const bool finished = done.Wait(_synchronousTimeoutMs);
  // On timeout or oversize the content stays empty; DropReply then aborts a reply that is still
  // running.
  const QByteArray content = finished && !tooLarge ? reply->readAll() : QByteArray();
  request.DropReply();
  if (tooLarge) {
    // An oversize reply is reported as 500 and is never parsed.
    IssueError(message, 500, {});
    return {};
  }
  return ProcessResponse(message, content);
}

} // namespace XMLRPC
