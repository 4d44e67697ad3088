#pragma once
// What the page tests share: an application object that records message boxes,
// quits and "OpenMainWindow" instead of acting on them, a private data folder and
// settings file, the desktop opener replaced by a recorder, and screenshots.

#include "AppFWS.h"
#include "FWSPrefs.h"
#include "InstallerOpener.h"
#include "LogToFileAndWindow.h"
#include "MainWindowFWS.h"
#include "Picture.h"
#include "Resources.h"
#include "Settings.h"
#include "TestServerSettings.h"
#include "UrlOpener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class PagesApp : public AppFWS {
public:
  PagesApp() {
    SetProgramID(QStringLiteral("ARNUK10.2.0.1"));
    SetVersionNumber(QStringLiteral("10.2 Release 1"));
    SetCompanyEmail(QStringLiteral("support@example.com"));
    FeedbackShowAtClose = true;
    ProgramIcon =
        std::make_shared<Picture>(Resources::Picture(QStringLiteral("Snapwick_128x128"), QSize(128, 128)));
    SetApp(this);
  }
  FolderItem ExecutableFile() const override { return FolderItem(QStringLiteral("/opt/snapwick/Snapwick")); }
  void Quit() override { ++Quits; }
  void MsgBox(const QString& text) override {
    MessageBoxes << text;
    if (WhileTheBoxIsUp) WhileTheBoxIsUp();
  }
  void Event_OpenMainWindow() override { ++MainWindowOpenings; }

  int Quits = 0;
  int MainWindowOpenings = 0;
  QStringList MessageBoxes;
  // What happens while a message box would be up, its event loop running.
  std::function<void()> WhileTheBoxIsUp;
};

// One per test function: everything a test changes lives in its own temporary folder.
class PagesFixture {
public:
  PagesFixture() {
    qputenv("XDG_DATA_HOME", _dir.filePath(QStringLiteral("data")).toLocal8Bit());
    Settings::SetFilePath(_dir.filePath(QStringLiteral("Snapwick.ini")));
    FWSPrefs::ResetForNewRun();
    _app = std::make_unique<PagesApp>();
    InstallerOpener::SetHandler([this](const QUrl& url) { Opened << url; });
    UrlOpener::SetHandler([this](const QString& address) { Opened << QUrl(address); });
  }
  ~PagesFixture() {
    MainWindowFWS::DestroyInstance();
    InstallerOpener::SetHandler(nullptr);
    UrlOpener::SetHandler(nullptr);
    FWSPrefs::ResetForNewRun();
    SetApp(nullptr);
  }
  PagesFixture(const PagesFixture&) = delete;
  PagesFixture& operator=(const PagesFixture&) = delete;

  PagesApp& App() { return *_app; }
  TestServerSettings Server;
  QList<QUrl> Opened;

  QString UpdatesFolder() const {
    return _dir.filePath(QStringLiteral("data/Snapwick 10.2 Release 1/Updates"));
  }
  // Gives the application a log in the private folder, read back by LogText.
  void KeepLog() {
    _app->Logger = std::make_shared<LogToFileAndWindow>(FolderItem(LogPath()));
    _app->Logger->LogToFile = true;
  }
  QString LogText() const {
    QFile file(LogPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  QStringList UpdatesEntries() const {
    return QDir(UpdatesFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

private:
  QString LogPath() const { return _dir.filePath(QStringLiteral("Snapwick.log")); }

  QTemporaryDir _dir;
  std::unique_ptr<PagesApp> _app;
};

// Saves a picture of `widget` into the build folder's "screenshots" for review.
inline bool SaveScreenshot(QWidget* widget, const QString& name) {
  const QString folder =
      QString::fromLocal8Bit(qgetenv("SNAPWICK_BINARY_DIR")) + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  return widget->grab().save(folder + u'/' + name + QStringLiteral(".png"));
}
