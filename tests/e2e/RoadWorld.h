#pragma once
// One run of the whole program in-process: a temporary home with its XDG
// folders, the local XML-RPC server on 127.0.0.1, an "iTunes Library.xml", a
// prepared iPod volume, and the real application object. Only the end of the
// event loop and the desktop's openers are recorded instead of taken.

#include "App.h"
#include "DesktopOpener.h"
#include "FWSPrefs.h"
#include "FeedbackWindowFWS.h"
#include "HostToolbar.h"
#include "LocalServer.h"
#include "MacVolumePlugAndPlay.h"
#include "MainWindowFWS.h"
#include "MainWindowFWSToolbar.h"
#include "MenuBar1.h"
#include "PushButtonCrossPlatform.h"
#include "Settings.h"
#include "ToolItem.h"
#include "UrlOpener.h"
#include "VolumeNotificationCenter.h"
#include "Volumes.h"
#include "iTunesClass.h"
#include "winSelectIDevice.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class RoadApp : public App {
public:
  FolderItem ExecutableFile() const override { return FolderItem(QStringLiteral("/opt/snapwick/Snapwick")); }
  void ExitEventLoop(int status) override { ExitStatuses << status; }
  QList<int> ExitStatuses;
};

// Answers every feedback window with "Ask Later", keeping the header line it showed.
class FeedbackAnswerer : public QObject {
public:
  FeedbackAnswerer() {
    _timer.setInterval(20);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] { Answer(); });
    _timer.start();
  }
  QStringList Messages;

private:
  void Answer() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<FeedbackWindowFWS*>(w);
      if (!window || !window->isVisible() || _answered.contains(window)) continue;
      _answered << window;
      Messages << window->txtMessage->text();
      QTest::mouseClick(window->btnLater, Qt::LeftButton);
    }
  }
  QTimer _timer;
  QList<QPointer<FeedbackWindowFWS>> _answered;
};

struct RoadWorld {
  // `serverOptions`: those of the local server (an update to offer, delays).
  explicit RoadWorld(const QString& tree, const QStringList& serverOptions = {}) : server(serverOptions) {
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(".local/share")));
    WriteLibrary(QStringLiteral("10.1"));
    Settings::SetFilePath(home.filePath(".config/Snapwick/Snapwick.ini"));
    Settings::SetValue(QStringLiteral("Server/Url"), server.Address() + QStringLiteral("/RPC2"));
    if (!tree.isEmpty()) AddVolume(QStringLiteral("IPOD"), tree);
    VolumeNotificationCenter::SetVolumeSource([this]() -> std::optional<QList<VolumeInfo>> { return table; });
    DesktopOpener::SetHandler([this](const QUrl& url) { Opened << url; });
    UrlOpener::SetHandler([this](const QString& url) { Opened << QUrl(url); });
    NewRun();
  }
  ~RoadWorld() {
    EndRun();
    DesktopOpener::SetHandler(nullptr);
    UrlOpener::SetHandler(nullptr);
    VolumeNotificationCenter::SetVolumeSource(nullptr);
    for (const VolumeInfo& v : table)
      Volumes::Unregister(v.MountPoint);
    Settings::SetFilePath({});
  }

  // What a new process starts from.
  void NewRun() {
    EndRun();
    FWSPrefs::ResetForNewRun();
    iTunesClass::ResetSharedInstance();
    MacVolumePlugAndPlay::Reset();
    VolumeNotificationCenter::ResetWorkspace();
    winSelectIDevice::ResetWatching();
    app = std::make_unique<RoadApp>();
    SetApp(app.get());
  }
  void EndRun() {
    MainWindowFWS::DestroyInstance();
    MenuBar1::DestroyInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
  }

  void WriteLibrary(const QString& version) {
    const QString path = home.filePath("Music/iTunes/iTunes Library.xml");
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>Major Version</key><integer>1</integer>\n\t<key>Minor Version</key><integer>1</integer>\n"
        "\t<key>Application Version</key><string>" +
        version.toUtf8() +
        "</string>\n\t<key>Tracks</key>\n\t<dict>\n\t</dict>\n\t<key>Playlists</key>\n\t<array>\n\t</array>\n"
        "</dict>\n</plist>\n");
  }

  void AddVolume(const QString& name, const QString& tree) {
    const QString root = home.filePath("media/") + name;
    CopyTree(tree, root);
    Volumes::Register(root);
    table.append({name, root});
  }
  static bool CopyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
      const QString target = to + QLatin1Char('/') + entry.fileName();
      if (entry.isDir() ? !CopyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
        return false;
    }
    return true;
  }

  QString DataFolder() const { return home.filePath(".local/share/Snapwick 10.2 Release 1"); }
  QString Pictures() const { return home.filePath("Pictures"); }
  QString Desktop() const { return home.filePath("Desktop"); }

  // The peer's record as method names, a framework log call as its subject.
  QStringList Calls() const {
    QStringList out;
    for (const QJsonObject& call : server.Recorded()) {
      const QString method = call.value(QStringLiteral("method")).toString();
      const QJsonArray params = call.value(QStringLiteral("params")).toArray();
      out << (method == QLatin1String("LogMessage") && params.size() > 4 ? params[4].toString() : method);
    }
    return out;
  }
  // Whether the server's last call is `method`, once the server has recorded it.
  bool LastCallBecomes(const QString& method) const {
    return QTest::qWaitFor(
        [&] {
          const QStringList calls = Calls();
          return !calls.isEmpty() && calls.last() == method;
        },
        20000);
  }
  QString LogText() const {
    QString all;
    for (const QString& name : QDir(DataFolder() + "/Logs").entryList(QDir::Files)) {
      QFile f(DataFolder() + "/Logs/" + name);
      if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
    }
    return all;
  }

  QTemporaryDir home;
  LocalServer server;
  QList<VolumeInfo> table;
  std::unique_ptr<RoadApp> app;
  QList<QUrl> Opened;
  FeedbackAnswerer answerer;
};

template <class P> P* TopPageAs() {
  return MainWindowFWS::HasInstance() ? qobject_cast<P*>(MainWindowFWS::Instance().TopPage()) : nullptr;
}

// Every file under `folder`, relative, sorted.
inline QStringList FilesUnder(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext())
    out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

// With SNAPWICK_SCREENSHOTS naming a folder, keeps a picture of `widget` there.
inline void SaveScreenshot(QWidget* widget, const QString& name) {
  const QString folder = qEnvironmentVariable("SNAPWICK_SCREENSHOTS");
  if (folder.isEmpty() || !widget) return;
  QDir().mkpath(folder);
  // Lets the toolbar and the labels lay themselves out first.
  QTest::qWait(200);
  widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Chooses `action` of the host window's menu bar by its object name.
inline bool TriggerMenuItem(const QString& name) {
  auto* bar = MainWindowFWS::Instance().menuBar();
  if (auto* action = bar->findChild<QAction*>(name)) {
    action->trigger();
    return true;
  }
  return false;
}
