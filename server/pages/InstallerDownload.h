#pragma once
// The installer download: a GET over HTTPS (certificate verified; extra CAs from
// the setting "Server/CaCertificates") into a folder. Redirects are followed here,
// at most kMaxRedirects times and only to https addresses; only a final 200
// counts. The body goes to a file without a name in the held folder, linked
// into place when it is complete and, when a SHA-256 is expected, matches it.
// The file never gets an execute bit.

#include "TrustedCertificates.h"

#include <FolderHandle.h>
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

class InstallerDownload {
public:
  InstallerDownload();
  ~InstallerDownload();
  InstallerDownload(const InstallerDownload&) = delete;
  InstallerDownload& operator=(const InstallerDownload&) = delete;

  static constexpr int kMaxRedirects = 5;

  // The text after the address's last "/" (the whole address without one), as
  // written; empty when that part is empty, "." or "..".
  static QString FileNameOf(const QString& url);

  // Starts the GET of `url` into the file `name` of `folder`; `sha256Hex`
  // empty: no digest check. A refused address raises OnError before this returns.
  void Start(const QString& url, const FolderHandle& folder, const QString& name,
             const QString& sha256Hex = {});
  // Ends a transfer under way without an event; nothing of it stays on disk.
  void Close();
  bool IsBusy() const { return _reply != nullptr; }

  // Bytes received of the final answer so far and its total (-1 when unknown).
  std::function<void(qint64 received, qint64 total)> OnReceiveProgress;
  // The final answer: with 200 the file is in place at `path` (the folder's path
  // and the name); any other status
  // leaves no file and an empty `path`.
  std::function<void(int status, const QString& path)> OnDownloadComplete;
  // Everything else: a refused address or redirect, a socket or TLS failure, a
  // digest that does not match, a file that could not be written.
  std::function<void(const QString& why)> OnError;

private:
  struct Target;

  void Get(const QUrl& url);
  void ReadSome();
  void Finish();
  void FollowRedirect(int status);
  void Complete(int status);
  void Fail(const QString& why);
  bool OpenFile();
  QString CommitFile();
  void DropReply();
  QUrl RefusedOrUrl(const QString& text, QString& why) const;

  std::unique_ptr<QNetworkAccessManager> _manager;
  std::unique_ptr<Target> _target;
  QNetworkReply* _reply = nullptr;
  QUrl _url;
  int _redirects = 0;
  TrustedCertificates _trust;
};
