#pragma once
// What the page tests share: an application object with a recording server log,
// a temporary home with its own Pictures and data folders, prepared device
// volumes, and clicks on the host window's toolbar.

#include "AppFWS.h"
#include "DesktopOpener.h"
#include "HostToolbar.h"
#include "LogToFileAndWindow.h"
#include "MainWindowFWS.h"
#include "MainWindowFWSToolbar.h"
#include "PhotoDbFixture.h"
#include "UncaughtExceptions.h"
#include "UrlOpener.h"
#include "Volumes.h"
#include "iPodConnectionListener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>

struct RecordedMessage {
  QString Subject;
  QString Text;
  bool Synchronous = false;
};

class RecordingServerLog : public ServerLog {
public:
  void LogMessage(const QString& subject, const QString& text) override {
    Messages.append({subject, text, false});
  }
  void LogMessageSynchronous(const QString& subject, const QString& text) override {
    Messages.append({subject, text, true});
  }
  QStringList Subjects() const {
    QStringList out;
    for (const auto& m : Messages)
      out << m.Subject;
    return out;
  }
  // The texts sent under `subject`, in order. Messages of other subjects may
  // come between and after them: the photo format report sends from a thread
  // of its own, whenever it is done.
  QStringList TextsOf(const QString& subject) const {
    QStringList out;
    for (const auto& m : Messages)
      if (m.Subject == subject) out << m.Text;
    return out;
  }
  QList<RecordedMessage> Messages;
};

class PagesTestApp : public AppFWS {
public:
  explicit PagesTestApp(const QString& logFile) {
    SetVersionNumber(QStringLiteral("10.2 Release 1"));
    SetProgramID(QStringLiteral("ARNUK10.2.0.1"));
    CompanyUrl = QStringLiteral("http://www.quillmoor.com");
    ServerLog = std::make_shared<RecordingServerLog>();
    SetServerLoggerFWS(ServerLog);
    Logger = std::make_shared<LogToFileAndWindow>(FolderItem(logFile));
    Logger->LogToFile = true;
    SetApp(this);
  }
  ~PagesTestApp() override { SetApp(nullptr); }
  FolderItem ExecutableFile() const override { return FolderItem(QStringLiteral("/opt/snapwick/Snapwick")); }
  void Quit() override { ++Quits; }
  void MsgBox(const QString& text) override {
    if (AtMessageBox) AtMessageBox(text);
    MessageBoxes << text;
  }

  std::shared_ptr<RecordingServerLog> ServerLog;
  QStringList MessageBoxes;
  // Run as each message box comes up, to look at what it stands over.
  std::function<void(const QString&)> AtMessageBox;
  int Quits = 0;
};

// One test's world: a temporary home (Pictures, data, log) and the app object.
struct PagesWorld {
  PagesWorld() {
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(".local/share")));
    app = std::make_unique<PagesTestApp>(home.filePath("log.txt"));
    RecordOpened();
    platform::SetUncaughtExceptionHandler([this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        Uncaught << QString::fromUtf8(x.what());
      } catch (...) {
        Uncaught << QStringLiteral("?");
      }
      // As the program does: an unexpected error takes "Temp" with it.
      if (app) app->DeleteTempFolder();
    });
  }
  ~PagesWorld() {
    MainWindowFWS::DestroyInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DesktopOpener::SetHandler(nullptr);
    UrlOpener::SetHandler(nullptr);
    platform::SetUncaughtExceptionHandler(nullptr);
    for (const QString& v : volumes)
      Volumes::Unregister(v);
    app.reset();
  }

  // What the desktop is asked to open, folders and web addresses, goes to Opened.
  void RecordOpened() {
    DesktopOpener::SetHandler([this](const QUrl& url) { Opened << url; });
    UrlOpener::SetHandler([this](const QString& address) { Opened << QUrl(address); });
  }
  // Clicks the toolbar item `name` where the desktop has no program to open
  // folders: no handler, and no xdg-open on the PATH (the offscreen platform
  // opens nothing itself, and Qt only prints a warning), until `done` holds
  // (what the click set off has ended). Whether it was clicked.
  bool ClickWithoutFolderOpener(const QString& name, const std::function<bool()>& done = [] { return true; }) {
    const QByteArray path = qgetenv("PATH");
    const QTemporaryDir nothingToRun;
    DesktopOpener::SetHandler(nullptr);
    qputenv("PATH", QFile::encodeName(nothingToRun.path()));
    const bool clicked = ClickToolbar(name) && QTest::qWaitFor(done, 60000);
    qputenv("PATH", path);
    RecordOpened();
    return clicked;
  }

  // Lets the event loop deliver what was posted to it: a fiber that died of an
  // exception is reported there, after the fiber has ended.
  static void Settle() {
    for (int pass = 0; pass < 3; ++pass) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }
  // A file in the program's "Temp", to tell afterwards that "Temp" was kept.
  QString MarkTemp() {
    QFile mark(app->TempFolder().NativePath() + QStringLiteral("/kept"));
    return mark.open(QIODevice::WriteOnly) ? mark.fileName() : QString();
  }

  QString Pictures() const { return home.filePath("Pictures"); }
  QString Log() const {
    QFile f(home.filePath("log.txt"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // A volume named `name` holding the given database and photo files.
  QString AddVolume(const QString& name, const QByteArray& database,
                    const QMap<QString, QByteArray>& files = {}) {
    const QString root = home.filePath("vols/") + name;
    if (!PhotoDbFixture::WriteDeviceTree(root, database, files)) return {};
    Volumes::Register(root);
    volumes << root;
    return root;
  }
  // A copy of a libgpod-written tree as volume `name`.
  QString AddTreeVolume(const QString& name, const QString& tree) {
    const QString root = home.filePath("vols/") + name;
    if (!CopyTree(tree, root)) return {};
    Volumes::Register(root);
    volumes << root;
    return root;
  }
  static bool CopyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
      const QString target = to + QLatin1Char('/') + entry.fileName();
      if (entry.isDir() ? !CopyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
        return false;
    }
    return true;
  }

  QTemporaryDir home;
  std::unique_ptr<PagesTestApp> app;
  QStringList volumes;
  QList<QUrl> Opened;
  QStringList Uncaught;
};

inline QStringList ToolbarCaptions() {
  MainWindowFWSToolbar* toolbar = MainWindowFWS::Instance().MainToolbar();
  QStringList out;
  for (int i = 0; i < toolbar->Count(); ++i)
    out << toolbar->Item(i)->Name() + QLatin1Char('=') + toolbar->Item(i)->Caption();
  return out;
}

// With SNAPWICK_SCREENSHOTS naming a folder, keeps a picture of the host window
// there to be looked at; otherwise does nothing.
inline void SaveScreenshot(const QString& name) {
  const QString folder = qEnvironmentVariable("SNAPWICK_SCREENSHOTS");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  QCoreApplication::processEvents();
  MainWindowFWS::Instance().grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Whether every volume seen so far has been looked at for an iPod, and the
// iPods among them listed: the answers come back through the event loop.
inline bool VolumeChecksAnswered() { return iPodConnectionListener::ChecksUnderWayOfAll() == 0; }

// Presses Return in the host window as a user at the keyboard does; false
// when the window never became the active one.
inline bool PressReturnInHost() {
  MainWindowFWS& host = MainWindowFWS::Instance();
  host.activateWindow();
  if (!QTest::qWaitForWindowActive(&host)) return false;
  QTest::keyClick(&host, Qt::Key_Return);
  return true;
}

template <class P> P* TopPageAs() {
  return qobject_cast<P*>(MainWindowFWS::Instance().TopPage());
}
