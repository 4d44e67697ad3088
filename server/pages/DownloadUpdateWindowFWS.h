#pragma once
// The page that downloads the offered installer into the data folder's "Updates"
// with progress, then hands it to the desktop's opener and quits. Any failed
// check (address, certificate, status, digest, file) shows the error message
// and the page stays; nothing is opened and the program goes on.

#include "HelperWindowFWS.h"
#include "InstallerDownload.h"
#include "Timer.h"

class PushButtonCrossPlatform;
class QLabel;
class QProgressBar;

class DownloadUpdateWindowFWS : public HelperWindowFWS {
  Q_OBJECT
public:
  DownloadUpdateWindowFWS(const QString& downloadUrl, bool forceUpdate, const QString& downloadSha256 = {});
  ~DownloadUpdateWindowFWS() override;

  static constexpr int kWidth = 356;
  static constexpr int kHeight = 135;

  QLabel* Canvas3 = nullptr;
  QLabel* StaticText1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  PushButtonCrossPlatform* PushButton1 = nullptr;
  PushButtonCrossPlatform* btnBack = nullptr;
  Timer Timer1{this};
  InstallerDownload DownloadSocket;

  // Why the last download failed, for the local log and the tests; empty after success.
  QString LastError() const { return _lastError; }
  // The file the download writes, once the timer has chosen it.
  QString TargetPath() const { return _targetPath; }

protected:
  void Event_Open() override;
  // A closed page keeps no file: the download ends with it.
  void Event_Close() override;

private:
  void Timer1_Action();
  void DownloadSocket_ReceiveProgress(qint64 received, qint64 total);
  void DownloadSocket_DownloadComplete(int status, const QString& path);
  void DownloadSocket_Error(const QString& why);
  void Canvas3_Open();
  void PushButton1_Action();
  void btnBack_Action();
  void ShowDownloadError(const QString& why);

  QString mDownloadUrl;
  QString mDownloadSha256;
  QString _targetPath;
  QString _lastError;
};
