// The framework's start-up, quit and uncaught-exception handling, run for real
// on an offscreen host window with recorders for the server log and the
// feedback window.
#include "ChildOfTest.h"
#include "Cooperative.h"
#include "EulaWindowFWS.h"
#include "Exceptions.h"
#include "FWSPrefs.h"
#include "LogToFileAndWindow.h"
#include "MainWindowFWS.h"
#include "Settings.h"
#include "SpecialFolder.h"
#include "StartupTestApp.h"
#include "Thread.h"
#include "Timer.h"
#include "UncaughtExceptions.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FolderItem DataFolder() {
  return SpecialFolder::ApplicationData().Child(QStringLiteral("Snapwick 10.2 Release 1"));
}

void WriteFile(const QString& path, const QByteArray& data = "x") {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(data);
}

QString ReadAll(const FolderItem& file) {
  QFile f(file.NativePath());
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// A page whose thread runs until it is killed.
class BusyPage : public HelperWindowFWS {
public:
  BusyPage() {
    resize(200, 100);
    Worker.OnRun = [] {
      for (;;)
        platform::Sleep(5);
    };
    Worker.Run();
  }
  Thread Worker;
};

// Markers stored by an earlier run of the program.
void StoreMarkers(bool eula, bool feedback) {
  StartupTestApp earlier;
  if (eula) FWSPrefs::MarkEulaAgreed();
  if (feedback) FWSPrefs::MarkFeedbackSent();
  FWSPrefs::ResetForNewRun();
}

mode_t ModeOf(const QString& path) {
  struct stat facts {};
  return ::lstat(QFile::encodeName(path).constData(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

[[noreturn]] void ThrowFromHere() {
  throw OutOfBoundsException(QStringLiteral("index 7 of 3"));
}

} // namespace

class StartupTest : public QObject {
  Q_OBJECT

private:
  QTemporaryDir _home;

  // Runs the event loop until everything posted to it so far has run: what a
  // call left for the loop has had its turn, for checks that nothing follows.
  static bool Settle() {
    bool reached = false;
    QMetaObject::invokeMethod(
        qApp, [&reached] { reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&reached] { return reached; }, 20000);
  }

private slots:
  void initTestCase() {
    QVERIFY(_home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(_home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(_home.filePath("config")));
  }

  void init() {
    FWSPrefs::ResetForNewRun();
    QDir(DataFolder().NativePath()).removeRecursively();
  }

  void cleanup() {
    MainWindowFWS::DestroyInstance();
    FWSPrefs::ResetForNewRun();
  }

  void firstPage_data() {
    QTest::addColumn<bool>("agreedBefore");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("first run shows the agreement")
        << false << "EulaWindowFWS" << QStringList{"OpenBefore", "OpenAfter"};
    QTest::newRow("agreed run checks for updates")
        << true << "CheckForUpdateFWS" << QStringList{"OpenBefore", "CheckForUpdateFWS", "OpenAfter"};
  }
  void firstPage() {
    QFETCH(bool, agreedBefore);
    QFETCH(QString, page);
    QFETCH(QStringList, events);
    if (agreedBefore) StoreMarkers(true, false);
    StartupTestApp app;
    app.Open();
    QCOMPARE(app.Events, events);
    QVERIFY(MainWindowFWS::HasInstance());
    QCOMPARE(MainWindowFWS::Instance().PageCount(), 1);
    QCOMPARE(MainWindowFWS::Instance().TopPage()->objectName(), page);
    QVERIFY(MainWindowFWS::Instance().KeepFlag(0));
  }

  void foldersAndLogs() {
    WriteFile(DataFolder().NativePath() + "/Temp/left over.jpg");
    WriteFile(DataFolder().NativePath() + "/Temp/sub/deeper.bin");
    WriteFile(DataFolder().NativePath() + "/Logs/earlier Log.txt", "kept");
    StartupTestApp app;
    app.Open();
    const FolderItem data = DataFolder();
    QVERIFY(data.Child("Backup").Directory());
    QVERIFY(data.Child("Temp").Directory());
    QVERIFY(data.Child("Temp").Children().isEmpty());
    QCOMPARE(data.Child("Logs").Children(), QStringList{"earlier Log.txt"});
    QVERIFY(app.Logger && app.LoggerFWSSystem);
    const QString log = app.Logger->LogLocation().Name();
    const QString system = app.LoggerFWSSystem->LogLocation().Name();
    QVERIFY2(log.endsWith(" Snapwick Log.txt"), qPrintable(log));
    QVERIFY2(system.endsWith(" Snapwick System Log.txt"), qPrintable(system));
    QCOMPARE(log.chopped(QStringLiteral(" Snapwick Log.txt").size()),
             system.chopped(QStringLiteral(" Snapwick System Log.txt").size()));
    QCOMPARE(app.Logger->LogLocation().Parent().NativePath(), data.Child("Logs").NativePath());
    QVERIFY(!app.Logger->LogLocation().Exists());
  }

  // The logs hold photo data, "Temp" the device's files and the settings the
  // company key: the data folder and everything the program keeps, and its
  // settings folder and file, are the user's alone whatever the umask. What
  // an earlier run left open to others is tightened; the user's own folders
  // above them keep their modes.
  void privateFilesAndFolders_data() {
    QTest::addColumn<uint>("mask");
    QTest::addColumn<bool>("earlierRun"); // one that left everything open to all
    QTest::newRow("umask 022") << 0022u << false;
    QTest::newRow("umask 000") << 0000u << false;
    QTest::newRow("umask 000, after an earlier run") << 0000u << true;
  }
  void privateFilesAndFolders() {
    QFETCH(uint, mask);
    QFETCH(bool, earlierRun);
    const QString data = DataFolder().NativePath();
    const QString settings = _home.filePath("config/Snapwick");
    QDir(settings).removeRecursively();
    const auto removeSettings = qScopeGuard([settings] { QDir(settings).removeRecursively(); });
    for (const QString& user : {_home.filePath("data"), _home.filePath("config")})
      QVERIFY(QDir().mkpath(user) && ::chmod(QFile::encodeName(user).constData(), 0755) == 0);
    if (earlierRun) {
      WriteFile(data + "/Logs/earlier Log.txt", "kept");
      WriteFile(settings + "/Snapwick.ini", "[Server]\nCompanyKey=key\n");
      QVERIFY(QDir().mkpath(data + "/Backup"));
      for (const QString& folder : {data, data + "/Logs", data + "/Backup", settings})
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
      QVERIFY(::chmod(QFile::encodeName(settings + "/Snapwick.ini").constData(), 0666) == 0);
    }
    const mode_t saved = ::umask(mask);
    const auto restore = qScopeGuard([saved] { ::umask(saved); });
    StartupTestApp app;
    app.Open();
    app.Logger->Log(QStringLiteral("a line"));
    FWSPrefs::MarkEulaAgreed();
    const QList<std::pair<QString, mode_t>> expected{
        {_home.filePath("data"), 0755},   {data, 0700},
        {data + "/Logs", 0700},           {app.Logger->LogLocation().NativePath(), 0600},
        {data + "/Temp", 0700},           {data + "/Prefs", 0600},
        {data + "/Backup", 0700},         {data + "/Running.lock", 0600},
        {_home.filePath("config"), 0755}, {settings, 0700},
    };
    for (const auto& [path, mode] : expected)
      QVERIFY2(ModeOf(path) == mode, qPrintable(QStringLiteral("%1: %2").arg(path).arg(ModeOf(path), 0, 8)));
    const QString ini = settings + "/Snapwick.ini";
    QCOMPARE(ModeOf(ini), mode_t(earlierRun ? 0600 : 0));
    // Every save replaces the file; the first one makes it.
    for (const char* key : {"Server/CompanyKey", "Server/Url"}) {
      Settings::SetValue(QString::fromLatin1(key), QStringLiteral("value"));
      QCOMPARE(ModeOf(ini), mode_t(0600));
      QCOMPARE(ModeOf(settings), mode_t(0700));
    }
    QCOMPARE(Settings::Text(QStringLiteral("Server/CompanyKey")), QStringLiteral("value"));
  }

  // "Temp" put back as a link to another folder: nothing of the program goes
  // there, and the quit removes the link, never what it points to.
  void tempReplacedByALink() {
    StartupTestApp app;
    app.Open();
    const QString temp = DataFolder().NativePath() + "/Temp";
    WriteFile(_home.filePath("outside/precious.txt"));
    QVERIFY(QDir().rmdir(temp));
    QVERIFY(QFile::link(_home.filePath("outside"), temp));
    QVERIFY(!app.TempFolderHandle());
    app.Quit();
    QTRY_COMPARE_WITH_TIMEOUT(app.ExitStatuses, QList<int>{0}, 20000);
    QVERIFY(!QFileInfo(temp).isSymLink());
    QCOMPARE(QDir(_home.filePath("outside")).entryList(QDir::Files), QStringList{"precious.txt"});
  }

  void damagedPrefsIsToldInTheLog() {
    WriteFile(DataFolder().NativePath() + "/Prefs", "BPrefs garbage that no reader accepts");
    StartupTestApp app;
    app.Open();
    QCOMPARE(MainWindowFWS::Instance().TopPage()->objectName(), QStringLiteral("EulaWindowFWS"));
    QVERIFY(DataFolder().Child("Prefs.damaged").Exists());
    QFile log(app.Logger->LogLocation().NativePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY2(text.contains("is damaged and was set aside"), qPrintable(text));
  }

  void helpMenu_data() {
    QTest::addColumn<bool>("withMenuBar");
    QTest::newRow("menu bar given") << true;
    QTest::newRow("no menu bar") << false;
  }
  void helpMenu() {
    QFETCH(bool, withMenuBar);
    StartupTestApp app;
    app.WithMenuBar = withMenuBar;
    app.Open();
    if (!withMenuBar) {
      QCOMPARE(MainWindowFWS::Instance().menuBar()->actions().size(), 0);
      return;
    }
    QCOMPARE(MainWindowFWS::Instance().menuBar(), app.MenuBar.data());
    // The first page gets its whole size under the menu bar.
    QVERIFY(QTest::qWaitForWindowExposed(&MainWindowFWS::Instance()));
    QCOMPARE(MainWindowFWS::Instance().PageArea()->size(), QSize(455, 477));
    const QList<QAction*> menus = app.MenuBar->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), "&File");
    QCOMPARE(menus[1]->text(), "Help");
    QCOMPARE(menus[1]->menu()->objectName(), "HelpMenuFWS");
    QStringList names, texts;
    for (QAction* item : menus[1]->menu()->actions()) {
      names << item->objectName();
      texts << item->text();
    }
    QCOMPARE(names, (QStringList{"ExportLogMenuItemFWS", "FeedbackMenuItemFWS", "AboutMenuItemFWS"}));
    QCOMPARE(texts, (QStringList{"Export Log To Desktop", "Submit Feedback", "About Snapwick"}));
    // "Submit Feedback" offers the window even after feedback was sent.
    FWSPrefs::MarkFeedbackSent();
    menus[1]->menu()->actions()[1]->trigger();
    QCOMPARE(app.FeedbackMessages, QStringList{QString()});
    QVERIFY(app.MessageBoxes.isEmpty());
    QVERIFY(!app.HandleMenuItem("NoSuchItem"));
  }

  // Without a server, "Submit Feedback" says why it cannot send and where to set one.
  void feedbackWithoutServer() {
    Settings::SetFilePath(_home.filePath("config/Snapwick/Snapwick.ini"));
    StartupTestApp app;
    app.WithServer = false;
    app.Open();
    QVERIFY(app.HandleMenuItem("FeedbackMenuItemFWS"));
    QVERIFY(app.FeedbackMessages.isEmpty());
    QCOMPARE(app.MessageBoxes,
             QStringList{
                 "Feedback cannot be sent: no feedback server is set.\n\nTo send feedback, name the server "
                 "as Server/Url in the settings file " +
                 _home.filePath("config/Snapwick/Snapwick.ini") + "."});
    Settings::SetFilePath({});
  }

  void failureEndsStartUp() {
    StoreMarkers(true, false);
    // The first page's creation fails: the window stays without a page.
    class Failing : public StartupTestApp {
    public:
      HelperWindowFWS* NewCheckForUpdateFWS() override { ThrowFromHere(); }
    };
    Failing app;
    app.Open();
    QTRY_COMPARE_WITH_TIMEOUT(app.Events, QStringList({"OpenBefore", "Feedback"}), 20000);
    QVERIFY(MainWindowFWS::HasInstance());
    QCOMPARE(MainWindowFWS::Instance().PageCount(), 0);
    QCOMPARE(app.Server->Subjects(), QStringList{"UnhandledExceptionFWS"});
    QVERIFY(!app.Server->Entries[0].Synchronous);
    QCOMPARE(app.FeedbackMessages, QStringList{"An unexpected error has occurred."});
    const QString logged = ReadAll(app.Logger->LogLocation());
    QVERIFY2(logged.contains("ThrowFromHere"), qPrintable(logged));
  }

  void failureBeforeLogs() {
    StartupTestApp app;
    app.OnOpenBefore = [] { throw NilObjectException(QStringLiteral("no library")); };
    app.Open();
    QTRY_COMPARE_WITH_TIMEOUT(app.Events, QStringList({"OpenBefore", "Feedback"}), 20000);
    QVERIFY(!app.Logger);
    QVERIFY(!app.HasServerLoggerFWS());
    QCOMPARE(app.FeedbackMessages, QStringList{"An unexpected error has occurred."});
  }

  void quit_data() {
    QTest::addColumn<bool>("feedbackSent");
    QTest::addColumn<bool>("showAtClose");
    QTest::addColumn<bool>("withServer");
    QTest::addColumn<QStringList>("events");
    const QStringList with{"CancelClose", "Feedback", "Close"};
    const QStringList without{"CancelClose", "Close"};
    QTest::newRow("offered") << false << true << true << with;
    QTest::newRow("feedback already sent") << true << true << true << without;
    QTest::newRow("not offered at close") << false << false << true << without;
    // Feedback could not be sent anywhere.
    QTest::newRow("no server set") << false << true << false << without;
  }
  void quit() {
    QFETCH(bool, feedbackSent);
    QFETCH(bool, showAtClose);
    QFETCH(bool, withServer);
    QFETCH(QStringList, events);
    StartupTestApp app;
    app.WithServer = withServer;
    app.Open();
    app.FeedbackShowAtClose = showAtClose;
    if (feedbackSent) FWSPrefs::MarkFeedbackSent();
    WriteFile(DataFolder().NativePath() + "/Temp/copy.ithmb");
    QPointer<BusyPage> page = new BusyPage();
    page->Show(false);
    app.Events.clear();
    app.Quit();
    QVERIFY(app.IsQuitting());
    QVERIFY(app.Events.isEmpty()); // runs from the event loop, not inside the caller
    QTRY_COMPARE_WITH_TIMEOUT(app.ExitStatuses, QList<int>{0}, 20000);
    QCOMPARE(app.Events, events);
    QVERIFY(page.isNull());
    QVERIFY(!MainWindowFWS::HasInstance());
    QVERIFY(!DataFolder().Child("Temp").Exists());
    for (bool existed : app.TempExistedAtFeedback)
      QVERIFY(!existed);
    QCOMPARE(app.Server->Subjects(), QStringList{"ProgramCloseFWS"});
    QVERIFY(app.Server->Entries[0].Synchronous);
    QVERIFY(app.Server->Entries[0].Text.isEmpty());
    QCOMPARE(app.ExitStatuses, QList<int>{0});
    app.Quit();
    QVERIFY(Settle());
    QCOMPARE(app.ExitStatuses, QList<int>{0});
  }

  // A logout, `kill` or a closed terminal: the quit of File Quit, "Temp"
  // gone, the close message sent, but no window that waits for the user.
  void quitOnSignal_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
  }
  void quitOnSignal() {
    QFETCH(int, signal);
    StartupTestApp app;
    app.Open();
    WriteFile(DataFolder().NativePath() + "/Temp/copy.ithmb");
    QPointer<BusyPage> page = new BusyPage();
    page->Show(false);
    app.Events.clear();
    QCOMPARE(::kill(::getpid(), signal), 0);
    QTRY_COMPARE_WITH_TIMEOUT(app.ExitStatuses, QList<int>{0}, 20000);
    QCOMPARE(app.Events, (QStringList{"CancelClose", "Close"}));
    QVERIFY(page.isNull());
    QVERIFY(!DataFolder().Child("Temp").Exists());
    QCOMPARE(app.Server->Subjects(), QStringList{"ProgramCloseFWS"});
    // A second signal while the program ends changes nothing.
    QCOMPARE(::kill(::getpid(), signal), 0);
    QVERIFY(Settle());
    QCOMPARE(app.ExitStatuses, QList<int>{0});
  }

  // A signal while a modal window runs its own event loop: the window closes
  // and the quit follows once that loop has ended. (The About box belongs to
  // the host window, which the quit destroys.)
  void quitOnSignalClosesAModalWindow() {
    StartupTestApp app;
    app.Open();
    WriteFile(DataFolder().NativePath() + "/Temp/copy.ithmb");
    app.Events.clear();
    QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
    // Should the window stay, the test fails rather than waiting for ever.
    bool stayed = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&stayed] {
      stayed = true;
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    guard.start(20000);
    QVERIFY(app.HandleMenuItem("AboutMenuItemFWS"));
    QVERIFY(!stayed);
    QTRY_COMPARE_WITH_TIMEOUT(app.ExitStatuses, QList<int>{0}, 20000);
    QCOMPARE(app.Events, (QStringList{"CancelClose", "Close"}));
    QVERIFY(!MainWindowFWS::HasInstance());
    QVERIFY(!DataFolder().Child("Temp").Exists());
    QCOMPARE(app.Server->Subjects(), QStringList{"ProgramCloseFWS"});
  }

  // A second copy while one runs: it leaves "Temp" and the logs alone, brings
  // the running copy's window to the front and ends; when the running copy has
  // no window any more (its quit has begun), it says that the program runs.
  void secondCopyShowsTheRunningOne_data() {
    QTest::addColumn<bool>("windowGone");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("window minimised") << false << QStringList{};
    QTest::newRow("window gone")
        << true << QStringList{"Snapwick is already running. Only one copy of it can run at a time."};
  }
  void secondCopyShowsTheRunningOne() {
    QFETCH(bool, windowGone);
    QFETCH(QStringList, messages);
    StartupTestApp first;
    first.Open();
    MainWindowFWS::Instance().showMinimized();
    if (windowGone) MainWindowFWS::DestroyInstance();
    WriteFile(DataFolder().NativePath() + "/Temp/being read.ithmb");
    {
      StartupTestApp second;
      second.Open();
      QCOMPARE(second.ExitStatuses, QList<int>{0});
      QCOMPARE(second.Events, QStringList{"OpenBefore"});
      QCOMPARE(second.MessageBoxes, messages);
      QVERIFY(!second.Logger);
      second.Quit();
      QVERIFY(Settle());
      QVERIFY(second.Events.size() == 1); // no quit sequence
    }
    SetApp(&first);
    if (!windowGone) QVERIFY(!(MainWindowFWS::Instance().windowState() & Qt::WindowMinimized));
    QVERIFY(DataFolder().Child("Temp").Child("being read.ithmb").Exists());
    QCOMPARE(first.ExitStatuses, QList<int>{});
  }

  // Whether another copy runs cannot be told when the lock file cannot be made
  // (here the data folder's name is taken by a file): the start says why it
  // ends and touches nothing.
  void lockFileThatCannotBeMade() {
    QVERIFY(DataFolder().Parent().CreateAsFolderPath());
    WriteFile(DataFolder().NativePath(), "not a folder");
    const auto removeFile = qScopeGuard([] { QFile::remove(DataFolder().NativePath()); });
    StartupTestApp app;
    app.Open();
    QCOMPARE(app.ExitStatuses, QList<int>{1});
    QCOMPARE(app.MessageBoxes, QStringList{"Snapwick cannot start: its lock file \"" +
                                           DataFolder().NativePath() + "/Running.lock\" cannot be made."});
    QCOMPARE(app.Events, QStringList{"OpenBefore"});
    QVERIFY(!MainWindowFWS::HasInstance());
    QCOMPARE(ReadAll(DataFolder()), QStringLiteral("not a folder"));
  }

  // The lock of another process: held, the new start says so and ends; left
  // behind by a process that was killed, it is taken over.
  void secondCopyWithLockOfAnotherProcess_data() {
    QTest::addColumn<bool>("holderRunning");
    QTest::newRow("held by a running copy") << true;
    QTest::newRow("left by a crashed copy") << false;
  }
  void secondCopyWithLockOfAnotherProcess() {
    QFETCH(bool, holderRunning);
    QVERIFY(DataFolder().CreateAsFolderPath());
    WriteFile(DataFolder().NativePath() + "/Temp/being read.ithmb");
    QProcess holder;
    EndWithTest(holder);
    holder.start(QStringLiteral(LOCK_HOLDER), {DataFolder().Child("Running.lock").NativePath()});
    QVERIFY(holder.waitForReadyRead(20000));
    QCOMPARE(holder.readLine(), QByteArray("locked\n"));
    if (!holderRunning) {
      holder.kill();
      QVERIFY(holder.waitForFinished(20000));
    }
    StartupTestApp app;
    app.Open();
    if (holderRunning) {
      QCOMPARE(app.ExitStatuses, QList<int>{0});
      QCOMPARE(app.MessageBoxes,
               QStringList{"Snapwick is already running. Only one copy of it can run at a time."});
      QVERIFY(DataFolder().Child("Temp").Child("being read.ithmb").Exists());
      QVERIFY(!MainWindowFWS::HasInstance());
      holder.kill();
      QVERIFY(holder.waitForFinished(20000));
    } else {
      QVERIFY(app.ExitStatuses.isEmpty());
      QVERIFY(app.MessageBoxes.isEmpty());
      QVERIFY(DataFolder().Child("Temp").Children().isEmpty());
      QCOMPARE(MainWindowFWS::Instance().PageCount(), 1);
    }
  }

  void disagreeQuitsWithoutMarker() {
    StartupTestApp app;
    app.Open();
    auto* eula = qobject_cast<EulaWindowFWS*>(MainWindowFWS::Instance().TopPage());
    QVERIFY(eula);
    QTest::mouseClick(reinterpret_cast<QWidget*>(eula->btnCancel()), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(app.ExitStatuses, QList<int>{0}, 20000);
    QVERIFY(!DataFolder().Child("Prefs").Exists());
  }

  void uncaught_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("withServer");
    QTest::newRow("slot") << "slot" << true;
    QTest::newRow("thread") << "thread" << true;
    QTest::newRow("timer") << "timer" << true;
    // The feedback window could send nothing: a message says what happened instead.
    QTest::newRow("no server set") << "slot" << false;
  }
  void uncaught() {
    QFETCH(QString, source);
    QFETCH(bool, withServer);
    StoreMarkers(true, true);
    StartupTestApp app;
    app.WithServer = withServer;
    app.Open();
    app.FeedbackAlwaysShow = false;
    app.Events.clear();
    Thread thread([] { ThrowFromHere(); });
    Timer timer;
    if (source == "slot") {
      QTimer::singleShot(0, [] { platform::Guard([] { ThrowFromHere(); }); });
    } else if (source == "thread") {
      thread.Run();
    } else {
      timer.OnAction = [] { ThrowFromHere(); };
      timer.SetPeriod(1);
      timer.SetMode(Timer::ModeSingle);
    }
    if (!withServer) {
      QTRY_COMPARE(app.MessageBoxes.size(), 1);
      QVERIFY(app.MessageBoxes[0].startsWith("An unexpected error has occurred; it has been written to the "
                                             "log.\n\nFeedback cannot be sent: no feedback server is set."));
      QVERIFY(app.FeedbackMessages.isEmpty());
    } else {
      QTRY_COMPARE(app.FeedbackMessages, QStringList{"An unexpected error has occurred."});
      QCOMPARE(app.FeedbackAlwaysShowWhileOpen, QList<bool>{true});
    }
    QCOMPARE(app.FeedbackAlwaysShow, false);
    QCOMPARE(app.Server->Subjects(), QStringList{"UnhandledExceptionFWS"});
    QVERIFY(!app.Server->Entries[0].Synchronous);
    QVERIFY(app.Server->Entries[0].Text.contains("ThrowFromHere"));
    QVERIFY(!DataFolder().Child("Temp").Exists());
    const QString logged = ReadAll(app.Logger->LogLocation());
    QVERIFY2(logged.contains("ThrowFromHere"), qPrintable(logged));
    // Later copies find their folder again.
    QVERIFY(app.TempFolder().Directory());
    QVERIFY(!app.IsQuitting());
  }

  void handlerSurvivesItsOwnFailures() {
    class Throwing : public RecordingServerLog {
    public:
      void LogMessage(const QString&, const QString&) override { throw IOException(QStringLiteral("send")); }
    };
    StartupTestApp app;
    app.Server = std::make_shared<Throwing>();
    app.Open();
    app.Events.clear();
    app.SetTempFolder(FolderItem(_home.filePath("outside")));
    WriteFile(_home.filePath("outside/keep.txt"));
    app.HandleUncaughtException(std::make_exception_ptr(RuntimeException(QStringLiteral("boom"))));
    app.HandleUncaughtException(std::make_exception_ptr(42));
    QTRY_COMPARE_WITH_TIMEOUT(app.Events, QStringList{"Feedback"}, 20000);
    QVERIFY(Settle());
    QCOMPARE(app.Events, QStringList{"Feedback"}); // one window for both
    QVERIFY(QFile::exists(_home.filePath("outside/keep.txt")));
    const QString logged = ReadAll(app.Logger->LogLocation());
    QVERIFY2(logged.contains("refused"), qPrintable(logged));
  }

  void tempOutsideDataIsRefused_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("beside the data folder") << "data/Other";
    QTest::newRow("the data folder's parent") << "data";
    QTest::newRow("elsewhere") << "elsewhere/Temp";
  }
  void tempOutsideDataIsRefused() {
    QFETCH(QString, where);
    StartupTestApp app;
    app.Open();
    WriteFile(_home.filePath(where + "/keep.txt"));
    app.SetTempFolder(FolderItem(_home.filePath(where)));
    QVERIFY_THROWS_EXCEPTION(IOException, app.DeleteTempFolder());
    QVERIFY(QFile::exists(_home.filePath(where + "/keep.txt")));
  }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
