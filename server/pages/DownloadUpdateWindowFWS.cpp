/*
 * Downloads the offered installer. The constructor builds the controls and wires DownloadSocket's
 * progress, completion and error callbacks through WhileOpen, and a single-shot 250 ms timer
 * starts the work. Timer1_Action checks the file name, makes the shared Updates folder and starts
 * the download. Progress is scaled into the bar. A 200 completion announces the quit, opens the
 * installer and quits. Every failure goes through ShowDownloadError, which records the reason,
 * logs it and shows one fixed message. Cancel, closing or destroying the page closes the socket.
 */
#include "DownloadUpdateWindowFWS.h"

#include "AppFWS.h"
#include "AppHelper.h"
#include "InstallerOpener.h"
#include "LogToFileAndWindow.h"
#include "PushButtonCrossPlatform.h"
#include "UncaughtExceptions.h"

#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <limits>

DownloadUpdateWindowFWS::DownloadUpdateWindowFWS(const QString& downloadUrl, bool forceUpdate,
                                                 const QString& downloadSha256)
    : mDownloadUrl(downloadUrl), mDownloadSha256(downloadSha256) {
  setObjectName(QStringLiteral("DownloadUpdateWindowFWS"));
  resize(kWidth, kHeight);

  Canvas3 = new QLabel(this);
  Canvas3->setObjectName(QStringLiteral("Canvas3"));
  Canvas3->setGeometry(20, 14, 64, 64);
  StaticText1 = new QLabel(QStringLiteral("Downloading Update"), this);
  StaticText1->setObjectName(QStringLiteral("StaticText1"));
  StaticText1->setTextFormat(Qt::PlainText);
  StaticText1->setGeometry(96, 20, 240, 20);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setGeometry(96, 52, 240, 20);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  PushButton1 = new PushButtonCrossPlatform(QStringLiteral("Cancel"), this);
  PushButton1->setObjectName(QStringLiteral("PushButton1"));
  PushButton1->setGeometry(256, 100, 80, 22);
  btnBack = new PushButtonCrossPlatform(QStringLiteral("Back"), this);
  btnBack->setObjectName(QStringLiteral("btnBack"));
  btnBack->setGeometry(20, 100, 80, 22);
  // A forced update hides Back, leaving Cancel as the only visible button.
  btnBack->setVisible(!forceUpdate);
  StackLines({StaticText1, ProgressBar1, PushButton1, btnBack});
  QObject::connect(PushButton1, &QPushButton::clicked, this,
                   [this] { platform::Guard([this] { PushButton1_Action(); }); });
  QObject::connect(btnBack, &QPushButton::clicked, this,
                   [this] { platform::Guard([this] { btnBack_Action(); }); });

  DownloadSocket.OnReceiveProgress = [this](qint64 r, qint64 t) {
    WhileOpen([&] { DownloadSocket_ReceiveProgress(r, t); });
  };
  DownloadSocket.OnDownloadComplete = [this](int s, const QString& p) {
    WhileOpen([&] { DownloadSocket_DownloadComplete(s, p); });
  };
  DownloadSocket.OnError = [this](const QString& why) { WhileOpen([&] { DownloadSocket_Error(why); }); };

  Timer1.OnAction = [this] { WhileOpen([this] { Timer1_Action(); }); };
  Timer1.SetPeriod(250);
  Timer1.SetMode(Timer::ModeSingle);
}

DownloadUpdateWindowFWS::~DownloadUpdateWindowFWS() {
  // Closes the download when the page is destroyed, just as Event_Close does when the page closes.
  DownloadSocket.Close();
}

void DownloadUpdateWindowFWS::Event_Open() {
  Canvas3_Open();
}

void DownloadUpdateWindowFWS::Event_Close() {
  DownloadSocket.Close();
}

void DownloadUpdateWindowFWS::Timer1_Action() {
  const QString name = InstallerDownload::FileNameOf(mDownloadUrl);
  // An empty name stops here with its error; no folder is made and nothing is downloaded.
  if (name.isEmpty()) {
    DownloadSocket_Error(
        QStringLiteral("download address: expected a file name after the last \"/\", found \"%1\"")
            .arg(mDownloadUrl));
    return;
  }
  const QString updates = QStringLiteral("Updates");
  // The folder is made with shared access inside the application data folder. On failure the
  // message carries the folder's native path and errno's text.
  const FolderHandle folder = AppAsFWS().ApplicationDataHandle().MakeFolder(updates, Access::Shared);
  if (!folder) {
    DownloadSocket_Error(
        QStringLiteral("could not make the folder %1: %2")
            .arg(AppHelper::ApplicationData(AppAsFWS()).Child(updates).NativePath(), qt_error_string(errno)));
    return;
  }
  // The target is recorded before Start, so TargetPath reports the file while it is still
  // downloading.
  _targetPath = folder.ItemOf(name).NativePath();
  DownloadSocket.Start(mDownloadUrl, folder, name, mDownloadSha256);
}

// Sizes beyond the bar's int range are scaled down together so the bar still moves.
void DownloadUpdateWindowFWS::DownloadSocket_ReceiveProgress(qint64 received, qint64 total) {
  // A zero or negative total, as for an unknown size, leaves the bar as it is.
  if (total <= 0) return;
  int shift = 0;
  // For example, a total of 5,000,000,000 exceeds INT_MAX (2,147,483,647). A shift of 1 gives
  // 2,500,000,000, still too large, and a shift of 2 gives 1,250,000,000. So the maximum becomes
  // 1,250,000,000 and `received` is divided by 4 too.
  while ((total >> shift) > std::numeric_limits<int>::max())
    ++shift;
  ProgressBar1->setMaximum(static_cast<int>(total >> shift));
  // `received` is capped at `total` first, so the value never goes past the maximum.
  ProgressBar1->setValue(static_cast<int>(std::min(received, total) >> shift));
}

void DownloadUpdateWindowFWS::DownloadSocket_DownloadComplete(int status, const QString& path) {
  // The bar is shown full on completion whether or not the status is 200.
  ProgressBar1->setMaximum(100);
  ProgressBar1->setValue(100);
  // Any other status, such as 404, counts as a failure and the installer is not opened.
  if (status != 200) {
    ShowDownloadError(
        QStringLiteral("download of %1: expected the status 200, found %2").arg(mDownloadUrl).arg(status));
    return;
  }
  // Success clears the previous reason, so LastError is empty afterwards.
  _lastError.clear();
  AppFWS& app = AppAsFWS();
  app.MsgBox(AppHelper::Name(app) +
             QStringLiteral(
                 " will now close and the installer for the new version will be automatically launched."));
  // The installer is opened while the program is still running, after the user has dismissed the
  // notice and before Quit.
  InstallerOpener::OpenFile(path);
  app.FeedbackShowAtClose = false;
  app.Quit();
}

void DownloadUpdateWindowFWS::DownloadSocket_Error(const QString& why) {
  ShowDownloadError(why);
}

void DownloadUpdateWindowFWS::ShowDownloadError(const QString& why) {
  _lastError = why;
  AppFWS& app = AppAsFWS();
  // Logging needs a Logger; without one, the reason is kept only in LastError.
  if (app.Logger) app.Logger->Log(QStringLiteral("Update download failed: ") + why);
  // The user sees the same message, with the company address, whatever the reason; the detail goes
  // only to the log and to LastError.
  app.MsgBox(QStringLiteral("Error downloading update.  Please try again or contact ") + app.CompanyEmail());
}

void DownloadUpdateWindowFWS::Canvas3_Open() {
  const std::shared_ptr<Picture> icon = AppAsFWS().ReturnProgramIcon(64, 64);
  if (icon) Canvas3->setPixmap(QPixmap::fromImage(icon->Image()));
}

void DownloadUpdateWindowFWS::PushButton1_Action() {
  // Cancel closes the download but keeps the page open with its new caption; leaving it takes Back
  // or closing the page.
  DownloadSocket.Close();
  StaticText1->setText(QStringLiteral("Update Stopped"));
}

void DownloadUpdateWindowFWS::btnBack_Action() {
  Close();
}
