// The application object: its settings, the iTunes version check that picks
// the first own page, a machine without (readable) iTunes, and its menu bar.
#include "EulaWindowFWS.h"
#include "RoadWorld.h"
#include "winNotCompatible.h"

#include <QAction>
#include <QMenu>
#include <QWindow>

// Each test gets a fresh RoadWorld without an iPod volume (its tree is empty), so the temporary
// home starts with only the settings file and an iTunes library of version 10.1; cleanup destroys
// it before the next row.
class ApplicationTest : public QObject {
  Q_OBJECT

  std::unique_ptr<RoadWorld> _world;

private slots:
  void init() { _world = std::make_unique<RoadWorld>(QString()); }
  void cleanup() { _world.reset(); }

  void firstOwnPage_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("supported");
    // These versions must lead to the device selection page; the empty version gets the row name
    // "empty", since its own text gives no readable tag.
    for (const char* v : {"10.2", "10.2.0", "10.1.5", "9.2.1", ""})
      QTest::newRow(v[0] ? v : "empty") << QString::fromLatin1(v) << true;
    // These must lead to the incompatibility page; "10.10" is among them, so versions are expected
    // to be compared part by part as numbers, not as text, where "10.10" would sort before "10.2".
    for (const char* v : {"10.2.1", "10.3", "11.0", "10.10"})
      QTest::newRow(v) << QString::fromLatin1(v) << false;
  }
  void firstOwnPage() {
    QFETCH(QString, version);
    QFETCH(bool, supported);
    // Rewrites the library before Event_OpenBefore reads it, replacing the 10.1 that RoadWorld
    // wrote.
    _world->WriteLibrary(version);
    _world->app->Event_OpenBefore();
    QVERIFY(_world->app->iTunes);
    QCOMPARE(_world->app->iTunes->ApplicationVersion, version);
    _world->app->Event_OpenMainWindow();
    if (supported) {
      QVERIFY(TopPageAs<winSelectIDevice>());
      return;
    }
    auto* page = TopPageAs<winNotCompatible>();
    QVERIFY(page);
    const QString text = page->StaticText1()->text();
    // The message must name the program, the newest version it accepts and the version it found,
    // e.g. "11.0" against "10.2".
    QVERIFY2(text.contains("iTunes") && text.contains("10.2") && text.contains(version), qPrintable(text));
    QVERIFY(MainWindowFWS::Instance().KeepFlag(0));
  }

  void withoutReadableITunes_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("no library file") << "missing";
    QTest::newRow("preferences that are no property list") << "prefs";
    QTest::newRow("library that is a folder") << "folder";
  }
  void withoutReadableITunes() {
    QFETCH(QString, damage);
    const QString library = _world->home.filePath("Music/iTunes/iTunes Library.xml");
    // Only the damaged-preferences row keeps the library file; the folder row removes it so it can
    // put a folder of the same name in its place.
    if (damage != "prefs") QVERIFY(QFile::remove(library));
    if (damage == "prefs") {
      const QString prefs = _world->home.filePath(".config/com.apple.iTunes.plist");
      QFile file(prefs);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("<?xml version=\"1.0\"?><plist><dict><key>broken");
    } else if (damage == "folder") {
      QVERIFY(QDir().mkpath(library));
    }
    // Open runs the whole start, so with no readable library the first page is the licence
    // agreement; device selection comes only with the main window.
    _world->app->Open();
    QVERIFY(!_world->app->iTunes);
    QVERIFY(TopPageAs<EulaWindowFWS>());
    _world->app->Event_OpenMainWindow();
    QVERIFY(TopPageAs<winSelectIDevice>());
  }

  void settings() {
    RoadApp& app = *_world->app;
    app.Event_OpenBefore();
    QVERIFY(app.ServerLoggingOnFWS());
    QCOMPARE(app.ProgramID(), "ARNUK10.2.0.1");
    QCOMPARE(app.VersionNumber(), "10.2 Release 1");
    QCOMPARE(app.ProgramYear, "2011");
    QVERIFY(!app.CompanyName.isEmpty() && !app.CompanyEmail().isEmpty() && !app.CompanyUrl.isEmpty());
    QCOMPARE(app.EulaPictureUrl, app.CompanyUrl);
    QCOMPARE(app.FeedbackPictureUrl, app.CompanyUrl);
    QVERIFY(app.ProgramIcon);
    QCOMPARE(app.ProgramIcon->Image().size(), QSize(128, 128));
    QCOMPARE(app.EulaPicture, app.ProgramIcon);
    QCOMPARE(app.FeedbackPicture, app.ProgramIcon);
    QVERIFY(app.FeedbackAlwaysShow && app.FeedbackShowAtClose);
    QCOMPARE(app.FeedbackErrorMessage, "An unexpected error has occurred.  Please enter your email address "
                                       "and a description of what exactly "
                                       "happened before this error occurred.");
    // This is the address RoadWorld stored under Server/Url, so the application takes its server
    // from the settings.
    QCOMPARE(app.ServerUrl, _world->server.Address() + "/RPC2");
    QVERIFY(app.FeedbackRegularMessage.isEmpty() && app.EulaText.isEmpty());
    QCOMPARE(app.MenuBarFWS.data(), MenuBar1::Instance());
  }

  // The window manager's title bar and task list show the program's own icon.
  void windowHasTheProgramIcon() {
    _world->app->Open();
    MainWindowFWS& host = MainWindowFWS::Instance();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(!host.windowIcon().isNull());
    QVERIFY(!host.windowHandle()->icon().isNull());
    QVERIFY(!host.windowIcon().pixmap(16, 16).isNull());
  }

  void menuBar() {
    _world->app->Open();
    const QList<QAction*> menus = MainWindowFWS::Instance().menuBar()->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), "&File");
    QCOMPARE(menus[1]->text(), "Help");
    const QList<QAction*> items = menus[0]->menu()->actions();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0]->objectName(), "FileQuit");
    QCOMPARE(items[0]->text(), "&Quit");
    // The menu shows Ctrl+Q, and no key comes twice.
    const QKeySequence ctrlQ(Qt::CTRL | Qt::Key_Q);
    QCOMPARE(items[0]->shortcut(), ctrlQ);
    // The item carries exactly what QuitKeys makes of the theme's Quit bindings, so this check
    // holds under whatever platform theme the test runs with.
    QCOMPARE(items[0]->shortcuts(), MenuBar1::QuitKeys(QKeySequence::keyBindings(QKeySequence::Quit)));
    QCOMPARE(items[0]->shortcuts().count(ctrlQ), 1);
    QCOMPARE(MenuBar1::Instance(), MenuBar1::Instance());
  }

  // Ctrl+Q quits whatever the platform theme binds to the standard Quit key:
  // some themes bind nothing. The theme's keys quit as well.
  void quitKeys_data() {
    using Keys = QList<QKeySequence>;
    QTest::addColumn<Keys>("standard");
    QTest::addColumn<Keys>("keys");
    const QKeySequence ctrlQ(Qt::CTRL | Qt::Key_Q);
    const QKeySequence ctrlShiftQ(Qt::CTRL | Qt::SHIFT | Qt::Key_Q);
    const QKeySequence altF4(Qt::ALT | Qt::Key_F4);
    // QuitKeys puts Ctrl+Q first, then the theme's keys without empty ones or a second Ctrl+Q; for
    // example {Alt+F4, Ctrl+Q} gives {Ctrl+Q, Alt+F4}.
    QTest::newRow("the theme binds nothing") << Keys{} << Keys{ctrlQ};
    QTest::newRow("the theme binds an empty key") << Keys{QKeySequence()} << Keys{ctrlQ};
    QTest::newRow("the theme binds Ctrl+Q") << Keys{ctrlQ} << Keys{ctrlQ};
    QTest::newRow("the theme binds another key") << Keys{ctrlShiftQ} << Keys{ctrlQ, ctrlShiftQ};
    QTest::newRow("Ctrl+Q among the theme's keys") << Keys{altF4, ctrlQ} << Keys{ctrlQ, altF4};
  }
  void quitKeys() {
    QFETCH(QList<QKeySequence>, standard);
    QFETCH(QList<QKeySequence>, keys);
    QCOMPARE(MenuBar1::QuitKeys(standard), keys);
  }

  // Ctrl+Q typed into the window runs the whole quit.
  void ctrlQQuits() {
    _world->app->Open();
    MainWindowFWS& host = MainWindowFWS::Instance();
    host.activateWindow();
    // The key click reaches the window's shortcuts only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&host));
    QTest::keyClick(&host, Qt::Key_Q, Qt::ControlModifier);
    // RoadApp records the exit status instead of leaving the event loop, so exactly one status of
    // 0 must appear within 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(_world->app->ExitStatuses, QList<int>{0}, 20000);
    QVERIFY(!MainWindowFWS::HasInstance());
  }
};

QTEST_MAIN(ApplicationTest)
#include "tst_application.moc"
