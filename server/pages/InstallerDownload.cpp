/*
 * Downloads an installer over HTTPS and writes it through a NewFile that is committed only once
 * the body is complete and its SHA-256 matches. Start checks the address, creates the Target that
 * holds the file, the running hash and the byte count, and calls Get. The reply's readyRead signal
 * feeds ReadSome, and its finished signal feeds Finish, which either follows a redirect by calling
 * Get again or ends in Complete. Each failure goes through Fail, which calls Close before OnError,
 * so the reply and any uncommitted file are gone first.
 */
#include "InstallerDownload.h"

#include "RedirectRule.h"
#include "UncaughtExceptions.h"

#include <NewFile.h>
#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <sys/stat.h>

namespace {

// Read and write for the owner, read for the others; never executable.
constexpr mode_t kFileMode = 0644;

// Only these five codes are followed; any other 3xx, such as 300 or 304, reaches Complete as a
// final answer and leaves no file.
bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

// One transfer's destination. The target survives redirects, and its Hash and Received count only
// the bytes of 200 bodies.
struct InstallerDownload::Target {
  QString Path;
  QString ExpectedSha256;
  NewFile File;
  bool Created = false;
  QCryptographicHash Hash{QCryptographicHash::Sha256};
  qint64 Received = 0;

  Target(const FolderHandle& folder, const QString& name)
      : Path(folder.ItemOf(name).NativePath()), File(folder, name, Access::Shared) {}
};

// With manual redirects, each 3xx reaches Finish as a finished reply, so FollowRedirect can check
// every hop against kMaxRedirects and RedirectRule itself.
InstallerDownload::InstallerDownload() : _manager(std::make_unique<QNetworkAccessManager>()) {
  _manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

InstallerDownload::~InstallerDownload() {
  Close();
}

QString InstallerDownload::FileNameOf(const QString& url) {
  const QString name = url.mid(url.lastIndexOf(u'/') + 1);
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return {};
  return name;
}

// Only https with a host is fetched: an installer must come from a server whose
// certificate we checked.
QUrl InstallerDownload::RefusedOrUrl(const QString& text, QString& why) const {
  // The caller must pass `why` empty, because the result is chosen by whether `why` is still
  // empty; a refusal yields an empty QUrl.
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty())
    why = QStringLiteral("download address: expected an https address with a host, found \"%1\"").arg(text);
  else if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
    why = QStringLiteral("download address: expected the scheme https, found \"%1\"").arg(url.scheme());
  return why.isEmpty() ? url : QUrl();
}

void InstallerDownload::Start(const QString& url, const FolderHandle& folder, const QString& name,
                              const QString& sha256Hex) {
  // A Start during a transfer drops the earlier one without raising any event for it.
  Close();
  QString why;
  const QUrl target = RefusedOrUrl(url, why);
  if (target.isEmpty()) {
    Fail(why);
    return;
  }
  _target = std::make_unique<Target>(folder, name);
  // Lowercased and trimmed so it compares with toHex, which writes lowercase: " AB12 " becomes
  // "ab12".
  _target->ExpectedSha256 = sha256Hex.trimmed().toLower();
  _redirects = 0;
  Get(target);
}

void InstallerDownload::Get(const QUrl& url) {
  _url = url;
  QNetworkRequest request(url);
  // Every hop goes through Get, so the trust settings apply to redirected requests too.
  _trust.Prepare(request, *_manager);
  _reply = _manager->get(request);
  // The manager is the context object, and DropReply disconnects the reply, so a dropped reply
  // never calls into this object.
  QObject::connect(_reply, &QNetworkReply::readyRead, _manager.get(),
                   [this] { platform::Guard([&] { ReadSome(); }); });
  QObject::connect(_reply, &QNetworkReply::finished, _manager.get(),
                   [this] { platform::Guard([&] { Finish(); }); });
}

// The file is created on first need; a failed Create is tried again on the next call.
bool InstallerDownload::OpenFile() {
  if (!_target->Created) _target->Created = _target->File.Create();
  return _target->Created;
}

// Only the body of a 200 answer is the installer; redirect and error pages are dropped.
void InstallerDownload::ReadSome() {
  if (!_reply) return;
  const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray chunk = _reply->readAll();
  // readAll still drains the bodies of redirects and error pages. Skipping empty chunks avoids
  // creating the file before there is any data.
  if (status != 200 || chunk.isEmpty()) return;
  if (!OpenFile() || !_target->File.Write(chunk.constData(), chunk.size())) {
    Fail(QStringLiteral("could not write %1: %2").arg(_target->Path, _target->File.ErrorString()));
    return;
  }
  _target->Hash.addData(chunk);
  // Reported from here: Qt's own progress signal is rate-limited and may say
  // nothing until the end of a transfer that pauses.
  _target->Received += chunk.size();
  const QVariant total = _reply->header(QNetworkRequest::ContentLengthHeader);
  if (OnReceiveProgress) OnReceiveProgress(_target->Received, total.isValid() ? total.toLongLong() : -1);
}

void InstallerDownload::Finish() {
  if (!_reply) return;
  // Drains bytes that arrived with the finished signal before the status is judged.
  ReadSome();
  if (!_reply) return; // the write failed
  const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // A reply with an HTTP status other than 200 is not a failure here. For example, a 404 goes on
  // to Complete(404). Only a missing status (a socket or TLS failure) or an error on a 200 counts
  // as a failure.
  if (_reply->error() != QNetworkReply::NoError && (!status.isValid() || status.toInt() == 200)) {
    Fail(QStringLiteral("download of %1 failed: %2").arg(_url.toString(), _reply->errorString()));
    return;
  }
  if (IsRedirect(status.toInt()))
    FollowRedirect(status.toInt());
  else
    Complete(status.toInt());
}

void InstallerDownload::FollowRedirect(int status) {
  const QByteArray location = _reply->rawHeader(QByteArrayLiteral("Location")).trimmed();
  const QUrl next = _url.resolved(QUrl::fromEncoded(location));
  QString why;
  // Checks run in order: a missing Location, the hop count, RedirectRule, then the same https and
  // host test Start applies. With _redirects at 5, the sixth redirect is refused.
  if (location.isEmpty())
    why = QStringLiteral("redirect %1 from %2 without a Location").arg(status).arg(_url.toString());
  else if (_redirects >= kMaxRedirects)
    why = QStringLiteral("more than %1 redirects").arg(kMaxRedirects);
  else if (!RedirectRule::DownloadMayFollow(_url, next))
    why = QStringLiteral("redirect %1 from %2 to %3: expected an https address")
              .arg(status)
              .arg(_url.toString(), next.toString());
  else
    RefusedOrUrl(next.toString(), why);
  if (!why.isEmpty()) {
    Fail(why);
    return;
  }
  // The old reply is dropped before the new Get so that its signals cannot interleave; the Target
  // is kept for the final answer.
  DropReply();
  ++_redirects;
  Get(next);
}

void InstallerDownload::Complete(int status) {
  QString path;
  QString why;
  // Only a 200 wrote chunks; for any other status the file was never created and `path` stays
  // empty.
  if (status == 200) {
    why = CommitFile();
    path = _target->Path;
  }
  if (!why.isEmpty()) {
    Fail(why);
    return;
  }
  // State is cleared before the event, so the handler may call Start again.
  DropReply();
  _target.reset();
  if (OnDownloadComplete) OnDownloadComplete(status, status == 200 ? path : QString());
}

// Empty when the file is in place.
QString InstallerDownload::CommitFile() {
  NewFile& file = _target->File;
  // Opened here too, so a 200 with an empty body still produces a file, with the digest of empty
  // input.
  if (!OpenFile()) return QStringLiteral("could not write %1: %2").arg(_target->Path, file.ErrorString());
  const QString found = QString::fromLatin1(_target->Hash.result().toHex());
  if (!_target->ExpectedSha256.isEmpty() && found != _target->ExpectedSha256)
    return QStringLiteral("SHA-256 of %1: expected %2, found %3")
        .arg(_url.toString(), _target->ExpectedSha256, found);
  // Applied to the descriptor before Commit, so the file is already 0644 when it appears; chmod
  // ignores the umask.
  if (::fchmod(file.Descriptor(), kFileMode) != 0)
    return QStringLiteral("could not set the permissions of %1: %2")
        .arg(_target->Path, qt_error_string(errno));
  // The digest and mode are checked before Flush and Commit, so a file that fails either check is
  // never put in place.
  if (!file.Flush() || !file.Commit())
    return QStringLiteral("could not write %1: %2").arg(_target->Path, file.ErrorString());
  return {};
}

void InstallerDownload::Fail(const QString& why) {
  // Close runs first, so IsBusy is false inside OnError and the handler may restart.
  Close();
  if (OnError) OnError(why);
}

void InstallerDownload::Close() {
  DropReply();
  _target.reset(); // a file not committed leaves nothing
}

void InstallerDownload::DropReply() {
  if (!_reply) return;
  // Disconnected before abort so the finished signal that abort raises cannot re-enter Finish.
  // deleteLater is used because this may run inside the reply's own signal.
  _reply->disconnect();
  if (!_reply->isFinished()) _reply->abort();
  _reply->deleteLater();
  _reply = nullptr;
}
