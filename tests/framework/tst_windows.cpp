// The About box, the agreement page, the log export and where modal windows
// open, on real widgets.
#include "AboutWindowFWS.h"
#include "DesktopLaunch.h"
#include "EulaWindowFWS.h"
#include "Exceptions.h"
#include "FWSPrefs.h"
#include "LogExport.h"
#include "MainWindowFWS.h"
#include "ModalWindows.h"
#include "MouseLabel.h"
#include "PushButtonCrossPlatform.h"
#include "SpecialFolder.h"
#include "StartupTestApp.h"
#include "StubDesktop.h"
#include "TestApp.h"
#include "UrlOpener.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <linux/capability.h>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Root reads every file whatever its permissions say. While this lives, the
// calling thread goes without the capabilities that let it, as any other user
// does; other threads keep theirs.
class WithoutPermissionOverride {
public:
  // Reads the calling thread's capability sets into _saved and leaves _dropped false if that
  // fails. It then writes back a copy with the two read-override bits cleared, and _dropped tells
  // whether that write took.
  WithoutPermissionOverride() {
    if (::syscall(SYS_capget, &_header, _saved) != 0) return;
    __user_cap_data_struct reduced[2] = {_saved[0], _saved[1]};
    // Both capability numbers are below 32, so they live in the first data word. Only the
    // effective set is cleared; the permitted set keeps them, which lets the destructor raise them
    // again.
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    _dropped = ::syscall(SYS_capset, &_header, reduced) == 0;
  }
  // Writes the saved sets back only when the drop succeeded, so a failed constructor changes
  // nothing here either.
  ~WithoutPermissionOverride() {
    if (_dropped) ::syscall(SYS_capset, &_header, _saved);
  }
  // Copying is disabled so that no second object writes the same saved sets back.
  WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
  WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;
  // False when either the read or the write of the capabilities failed; callers check it before
  // relying on the drop.
  bool Dropped() const { return _dropped; }

private:
  // Version 3 takes two data words, for capability numbers up to 63; a pid of 0 names the calling
  // thread.
  __user_cap_header_struct _header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct _saved[2]{};
  bool _dropped = false;
};

// Parent folders are made first, so nested names such as "old/c Log.txt" can be written. A file
// that cannot be opened is silently left unwritten.
void WriteFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(data);
}

// What `unzip` says of an archive: the test result and the listed entry names.
struct UnzipReport {
  // True only when `unzip -t` ended normally with exit code 0; a missing `unzip` program also
  // gives false.
  bool Tested = false;
  QStringList Names;
  QByteArray Output;
};

// Runs `unzip` twice, each with up to 20 seconds to finish: `-t` tests the archive and `-Z1` lists
// one entry name per line. The test run's standard output and error are kept together in Output so
// that a failed check can show them.
UnzipReport Unzip(const QString& archive) {
  UnzipReport report;
  QProcess test;
  test.start(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
  test.waitForFinished(20000);
  report.Tested = test.exitStatus() == QProcess::NormalExit && test.exitCode() == 0;
  report.Output = test.readAllStandardOutput() + test.readAllStandardError();
  QProcess list;
  list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
  list.waitForFinished(20000);
  // Empty pieces, such as the one after the final newline, are dropped so Names holds only real
  // entries.
  for (const QByteArray& line : list.readAllStandardOutput().split('\n'))
    if (!line.isEmpty()) report.Names << QString::fromUtf8(line);
  return report;
}

// `unzip -p` writes the entry's bytes to standard output unchanged; a missing entry gives an empty
// result.
QByteArray Unpack(const QString& archive, const QString& entry) {
  QProcess p;
  p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, entry});
  p.waitForFinished(20000);
  return p.readAllStandardOutput();
}

} // namespace

// Each test runs with HOME and the XDG folders inside one temporary folder. URL opening is
// recorded rather than performed, unless a test clears the handler.
class WindowsTest : public QObject {
  Q_OBJECT

private:
  // Holds the fake home for the whole run; QTemporaryDir deletes it when the test object goes.
  QTemporaryDir _home;
  // Every address handed to UrlOpener, in the order it was opened; cleared before each test.
  QStringList _opened;

  // The same folder that user-dirs.dirs names as the desktop in initTestCase.
  QString DesktopPath() const { return _home.filePath("desktop"); }

private slots:
  // The environment has to be set before any window or export runs. The written user-dirs.dirs
  // makes $HOME/desktop the desktop, which is DesktopPath(). The handler records addresses into
  // _opened instead of starting a browser.
  void initTestCase() {
    QVERIFY(_home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(_home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(_home.filePath("config")));
    qputenv("HOME", QFile::encodeName(_home.path()));
    WriteFile(_home.filePath("config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/desktop\"\n");
    UrlOpener::SetHandler([this](const QString& address) { _opened << address; });
  }

  // The desktop folder is removed before each test, so tests that list it see only what the export
  // wrote.
  void init() {
    _opened.clear();
    FWSPrefs::ResetForNewRun();
    QDir(DesktopPath()).removeRecursively();
  }

  // Destroys the main window singleton so page counts and pages from one test never carry into the
  // next.
  void cleanup() {
    MainWindowFWS::DestroyInstance();
    FWSPrefs::ResetForNewRun();
  }

  // Height and label tops grow by exactly the icon's height: 188 with no icon, 188 + 128 = 316,
  // and 188 + 40 = 228; the first label goes 14, 142, 54. Labels sit 35 px apart. The canvas is
  // centred in the 416 px width: (416 − 128) / 2 = 144 and (416 − 65) / 2 = 175 after rounding
  // down. With no icon it lies at x 470, outside the window.
  void aboutLayout_data() {
    QTest::addColumn<QSize>("icon");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("canvas");
    QTest::addColumn<QList<int>>("labelTops");
    QTest::newRow("no icon") << QSize() << QSize(416, 188) << QRect(470, 10, 128, 128)
                             << QList<int>{14, 49, 84, 119};
    QTest::newRow("program icon") << QSize(128, 128) << QSize(416, 316) << QRect(144, 10, 128, 128)
                                  << QList<int>{142, 177, 212, 247};
    QTest::newRow("other size") << QSize(65, 40) << QSize(416, 228) << QRect(175, 10, 65, 40)
                                << QList<int>{54, 89, 124, 159};
  }
  void aboutLayout() {
    QFETCH(QSize, icon);
    QFETCH(QSize, window);
    QFETCH(QRect, canvas);
    QFETCH(QList<int>, labelTops);
    StartupTestApp app;
    app.CompanyName = QStringLiteral("Quillmoor");
    app.ProgramYear = QStringLiteral("2011");
    // The "no icon" row leaves ProgramIcon unset instead of giving it an empty picture.
    if (icon.isValid()) app.ProgramIcon = std::make_shared<Picture>(icon.width(), icon.height());
    AboutWindowFWS about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(about.size(), window);
    QCOMPARE(about.canProgramIcon()->geometry(), canvas);
    const QList<int> tops{about.txtProgramName()->y(), about.txtVersion()->y(), about.txtRights()->y(),
                          about.txtLink()->y()};
    QCOMPARE(tops, labelTops);
    // The program name and version come from StartupTestApp's own values, as no test here sets
    // them.
    QCOMPARE(about.windowTitle(), "About Snapwick");
    QCOMPARE(about.txtProgramName()->text(), "Snapwick");
    QCOMPARE(about.txtVersion()->text(), "v10.2 Release 1");
    QCOMPARE(about.txtRights()->text(), QStringLiteral("Copyright \u00A9 2011 Quillmoor"));
    QCOMPARE(about.txtLink()->text(), "Quillmoor");
  }

  // A message box or the About box opens over the host window wherever that
  // stands, not in the middle of the screen.
  void modalWindowsOpenOverTheHostWindow_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QPoint>("hostAt");
    // Two windows at two host positions make four rows.
    for (const char* window : {"message box", "About box"})
      for (const QPoint at : {QPoint(10, 10), QPoint(330, 150)})
        QTest::addRow("%s, window at %d,%d", window, at.x(), at.y()) << QString::fromLatin1(window) << at;
  }
  void modalWindowsOpenOverTheHostWindow() {
    QFETCH(QString, window);
    QFETCH(QPoint, hostAt);
    TestApp app;
    MainWindowFWS* host = HostWindowAt(hostAt);
    QVERIFY(host);
    // The callback opens the window; an invalid frame back means no modal window appeared.
    const QRect frame = FrameOfModalWindow([&] {
      if (window == "message box")
        app.MsgBox(QStringLiteral("The log files could not be exported to the desktop."));
      else
        app._AboutMenuItemFWS_Action();
    });
    QVERIFY2(frame.isValid(), "no modal window opened");
    // The whole frame must lie inside the host's frame, not just overlap it.
    QVERIFY2(host->frameGeometry().contains(frame),
             qPrintable(QStringLiteral("the window at %1, the %2 at %3")
                            .arg(Shown(host->frameGeometry()), window, Shown(frame))));
  }

  void aboutLinks_data() {
    QTest::addColumn<QString>("pictureUrl");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("picture link set")
        << "http://www.quillmoor.com/p"
        << QStringList{"http://www.quillmoor.com", "http://www.quillmoor.com/p"};
    // With an empty picture address, clicking the icon opens nothing, so only the company address
    // is recorded.
    QTest::newRow("picture link empty") << "" << QStringList{"http://www.quillmoor.com"};
  }
  void aboutLinks() {
    QFETCH(QString, pictureUrl);
    QFETCH(QStringList, opened);
    StartupTestApp app;
    app.CompanyUrl = QStringLiteral("http://www.quillmoor.com");
    app.FeedbackPictureUrl = pictureUrl;
    app.ProgramIcon = std::make_shared<Picture>(128, 128);
    AboutWindowFWS about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // The link is clicked before the icon, and _opened must list them in that order.
    QTest::mouseClick(about.txtLink(), Qt::LeftButton);
    QTest::mouseClick(about.canProgramIcon(), Qt::LeftButton);
    QCOMPARE(_opened, opened);
    // Hover is driven by calling the handlers directly instead of moving a mouse.
    about.txtLink()->OnMouseEnter();
    QVERIFY(about.txtLink()->font().underline());
    QCOMPARE(about.txtLink()->cursor().shape(), Qt::PointingHandCursor);
    about.txtLink()->OnMouseExit();
    QVERIFY(!about.txtLink()->font().underline());
    about.canProgramIcon()->OnMouseEnter();
    // The icon shows a hand only when there is an address to open.
    QCOMPARE(about.canProgramIcon()->cursor().shape(),
             pictureUrl.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  }

  void standardAgreement() {
    const QString text = EulaWindowFWS::StandardText("quillmoor.com", "Snapwick", "Quillmoor");
    // 25 newlines and no trailing one mean exactly 26 lines.
    QCOMPARE(text.count(u'\n'), 25);
    QVERIFY(!text.endsWith(u'\n'));
    QVERIFY(text.startsWith("Non-Exclusive License\n\n"));
    QCOMPARE(text.count("Snapwick"), 1);
    // QString::count is case-sensitive here, so the single "QUILLMOOR" is not among the two
    // "Quillmoor". The heading list shows that upper-case occurrence starts a line.
    QCOMPARE(text.count("Quillmoor"), 2);
    QCOMPARE(text.count("QUILLMOOR"), 1);
    QCOMPARE(text.count("quillmoor.com"), 1);
    for (const char* heading : {"\nYou may:\n", "\nYou may not:\n", "\nTERMINATION\n", "\nFEEDBACK\n",
                                "\nDISCLAIMER OF WARRANTY\n", "\nQUILLMOOR "})
      QVERIFY2(text.contains(heading), heading);
    // Exactly four lines start as list items.
    QCOMPARE(text.count("\n- "), 4);
  }

  void agreementText_data() {
    QTest::addColumn<QString>("eulaText");
    // An empty EulaText means the page shows the standard text.
    QTest::newRow("standard") << "";
    QTest::newRow("own text") << "Our own terms.\nNothing else.";
  }
  void agreementText() {
    QFETCH(QString, eulaText);
    StartupTestApp app;
    app.CompanyName = QStringLiteral("Quillmoor");
    app.CompanyUrl = QStringLiteral("http://www.quillmoor.com");
    app.EulaText = eulaText;
    // Created with new and shown through Show(true); the test never deletes it, and cleanup
    // destroys the main window.
    auto* page = new EulaWindowFWS();
    page->Show(true);
    const QString expected =
        eulaText.isEmpty() ? EulaWindowFWS::StandardText("quillmoor.com", "Snapwick", "Quillmoor") : eulaText;
    QCOMPARE(page->txtEula()->toPlainText(), expected);
    QVERIFY(page->txtEula()->isReadOnly());
    // The agreement page sets the content to 455 × 477 and hides the toolbar.
    QCOMPARE(MainWindowFWS::Instance().ContentSize(), QSize(455, 477));
    QVERIFY(!MainWindowFWS::Instance().MainToolbar()->isVisible());
  }

  void agreementGrowsWithTheWindow() {
    StartupTestApp app;
    auto* page = new EulaWindowFWS();
    page->Show(true);
    // After growing to 655 × 577, the buttons keep 6 px side margins and an 8 px bottom margin;
    // the − 1 is there because QRect's right and bottom are inclusive. The text area keeps 6 px on
    // each side: 655 − 6 − 6 = 643 wide, ending at 154 + 380 = 534.
    page->resize(655, 577);
    QCOMPARE(page->btnCancel()->geometry().bottomLeft(), QPoint(6, 577 - 8 - 1));
    QCOMPARE(page->btnOk()->geometry().right(), 655 - 6 - 1);
    QCOMPARE(page->btnOk()->geometry().bottom(), 577 - 8 - 1);
    QCOMPARE(page->txtEula()->geometry(), QRect(6, 154, 643, 380));
    QCOMPARE(page->canPicture()->pos(), QPoint(163, 14));
  }

  void agreeStoresAndChecksForUpdates() {
    StartupTestApp app;
    auto* page = new EulaWindowFWS();
    page->Show(true);
    // Agreeing records acceptance, raises the update check, and opens that page on top while
    // keeping the agreement page at index 0.
    QTest::mouseClick(page->btnOk(), Qt::LeftButton);
    QVERIFY(FWSPrefs::IsEulaAccepted());
    QCOMPARE(app.Events, QStringList{"CheckForUpdateFWS"});
    QCOMPARE(MainWindowFWS::Instance().PageCount(), 2);
    QCOMPARE(MainWindowFWS::Instance().Page(0), page);
    QCOMPARE(MainWindowFWS::Instance().TopPage()->objectName(), "CheckForUpdateFWS");
    // Acceptance survives ResetForNewRun, so it is kept beyond the current run's state.
    FWSPrefs::ResetForNewRun();
    QVERIFY(FWSPrefs::IsEulaAccepted());
  }

  void agreementIconLink_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("with address") << "http://www.quillmoor.com";
    QTest::newRow("without address") << "";
  }
  void agreementIconLink() {
    QFETCH(QString, url);
    StartupTestApp app;
    app.EulaPictureUrl = url;
    app.ProgramIcon = std::make_shared<Picture>(256, 256);
    auto* page = new EulaWindowFWS();
    page->Show(true);
    // A 256 × 256 program icon is shown at 128 × 128.
    QCOMPARE(page->canPicture()->pixmap().size(), QSize(128, 128));
    page->canPicture()->OnMouseEnter();
    QCOMPARE(page->canPicture()->cursor().shape(), url.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QTest::mouseClick(page->canPicture(), Qt::LeftButton);
    // Without an address, the click opens nothing.
    QCOMPARE(_opened, url.isEmpty() ? QStringList{} : QStringList{url});
  }

  // Every web-address link of the agreement page and the About box, on a
  // desktop without xdg-open, with one that finds no browser, with one whose
  // browser fails, and with one that opens the address: a link that opens
  // nothing says so and names the address, as the result page does for a
  // folder. The address reaches xdg-open as one argument, whatever it holds.
  void linkThatOpensNothingIsTold_data() {
    QTest::addColumn<QString>("link");
    // The shell lines of xdg-open; none: there is none; "#!": it cannot start.
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("told"); // the start of the message; empty: none
    // The full message is the prefix, then the address, then a period.
    const QString none = QStringLiteral("No web browser was found to open ");
    const QString failed = QStringLiteral("The web browser failed to open ");
    // A null opener installs no xdg-open, "#!" installs one that cannot start, and any other text
    // becomes its shell lines.
    const QList<std::pair<const char*, QString>> desktops{
        {"no xdg-open", QString()},      {"no browser found", "exit 3"},
        {"the browser fails", "exit 4"}, {"the browser is killed", "kill -9 $$"},
        {"xdg-open cannot start", "#!"}, {"the browser opens it", "exit 0"}};
    // Three links across six desktops give 18 rows.
    for (const char* link : {"About box address", "About box picture", "agreement picture"})
      for (const auto& [desktop, opener] : desktops) {
        // A missing xdg-open or exit code 3 means no browser; exit 0 means no message; everything
        // else, such as exit 4, "kill -9 $$" or an unstartable program, means the browser failed.
        const bool noBrowser = opener.isNull() || opener == "exit 3";
        const QString told = noBrowser ? none : opener == "exit 0" ? QString() : failed;
        QTest::addRow("%s, %s", link, desktop) << QString::fromLatin1(link) << opener << told;
      }
  }
  void linkThatOpensNothingIsTold() {
    QFETCH(QString, link);
    QFETCH(QString, opener);
    QFETCH(QString, told);
    // Quotes, &, $( ) and ; are all shell-special, so the address checks that it reaches xdg-open
    // as one unchanged argument.
    const QString address = QStringLiteral("http://www.quillmoor.com/p?a='1'&b=$(touch%20x);c");
    StartupTestApp app;
    // All three link addresses are the same, so one expected message fits every row.
    app.CompanyUrl = app.FeedbackPictureUrl = app.EulaPictureUrl = address;
    app.ProgramIcon = std::make_shared<Picture>(128, 128);
    StubDesktop desktop;
    if (opener == QLatin1String("#!"))
      QVERIFY(desktop.AddUnstartable("xdg-open"));
    else if (!opener.isNull())
      QVERIFY(desktop.Add("xdg-open", opener));
    // Without a handler the click goes through the desktop launch path against the StubDesktop
    // programs.
    UrlOpener::SetHandler(nullptr);
    // The guard puts the recording handler back however the test ends, including an early return
    // from a failed check.
    const auto recordAgain =
        qScopeGuard([this] { UrlOpener::SetHandler([this](const QString& opened) { _opened << opened; }); });
    AboutWindowFWS about;
    if (link.startsWith("About box")) {
      about.show();
      QVERIFY(QTest::qWaitForWindowExposed(&about));
      QTest::mouseClick(link.endsWith("address") ? about.txtLink() : about.canProgramIcon(), Qt::LeftButton);
    } else {
      auto* page = new EulaWindowFWS();
      page->Show(true);
      QTest::mouseClick(page->canPicture(), Qt::LeftButton);
    }
    // The launch finishes asynchronously, so the checks wait up to 30 seconds until DesktopLaunch
    // has nothing pending.
    QTRY_COMPARE_WITH_TIMEOUT(DesktopLaunch::Pending(), 0, 30000);
    QCOMPARE(app.MessageBoxes, told.isEmpty() ? QStringList() : QStringList{told + address + "."});
    // Arguments are only checked where a startable xdg-open existed to record them.
    if (!opener.isNull() && opener != QLatin1String("#!"))
      QCOMPARE(desktop.Arguments("xdg-open"), std::optional(QStringList{address}));
  }

  void logExport_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("size");
    QTest::addColumn<uint>("mask");
    // The mask column is the process umask during export. 0000 shows that the archive's
    // permissions do not come from it.
    QTest::newRow("empty folder") << QStringList{} << 0 << 0022u;
    QTest::newRow("files and a sub-folder")
        << QStringList{"b Log.txt", "a Log.txt", "old/c Log.txt"} << 300 << 0022u;
    QTest::newRow("empty file") << QStringList{"empty.txt"} << 0 << 0022u;
    QTest::newRow("longer than one piece") << QStringList{"big Log.txt"} << 250001 << 0022u;
    QTest::newRow("umask 000") << QStringList{"a Log.txt"} << 300 << 0000u;
  }
  void logExport() {
    QFETCH(QStringList, files);
    QFETCH(int, size);
    QFETCH(uint, mask);
    // umask returns the previous mask, and the guard restores it after the test.
    const mode_t savedMask = ::umask(mask);
    const auto restoreMask = qScopeGuard([savedMask] { ::umask(savedMask); });
    StartupTestApp app;
    QTemporaryDir data;
    app.LogFolder = FolderItem(data.filePath("Logs"));
    QDir().mkpath(app.LogFolder.NativePath());
    QByteArray content;
    // Bytes cycle through 23 letters, so data out of place or out of order would not compare
    // equal.
    for (int i = 0; i < size; ++i)
      content += char('a' + i % 23);
    for (const QString& name : files)
      WriteFile(app.LogFolder.NativePath() + u'/' + name, content);
    // The linked file is never among the expected names, so the export must leave symbolic links
    // out of the archive.
    QFile::link("/etc/hostname", app.LogFolder.NativePath() + "/linked.txt");
    // A fixed time makes the name predictable: the date with dashes and the time with dots.
    const QDateTime now(QDate(2011, 5, 4), QTime(10, 22, 33));
    const FolderItem archive = LogExport::WriteArchive(app, now);
    QCOMPARE(archive.NativePath(), DesktopPath() + "/Snapwick 2011-05-04 10.22.33.zip");
    // Nothing else is left on the desktop.
    QCOMPARE(
        QDir(DesktopPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList{"Snapwick 2011-05-04 10.22.33.zip"});
    // The logs hold photo data: the archive is the user's alone, whatever the umask.
    QCOMPARE(QFileInfo(archive.NativePath()).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                QFileDevice::ReadUser |
                                                                QFileDevice::WriteUser);
    const UnzipReport report = Unzip(archive.NativePath());
    // With no files, the archive must be the bare 22-byte end record of an empty zip, with no
    // "Logs/" entry.
    if (files.isEmpty()) {
      QVERIFY(!report.Output.contains("Logs/"));
      QCOMPARE(QFileInfo(archive.NativePath()).size(), 22);
      return;
    }
    QVERIFY2(report.Tested, report.Output.constData());
    QStringList expected;
    for (const QString& name : files)
      expected << "Logs/" + name;
    // The given order "b", "a", "old/c" becomes "Logs/a Log.txt", "Logs/b Log.txt", "Logs/old/c
    // Log.txt". The names must match exactly, so the archive holds entries sorted this way, with
    // no separate folder entries.
    std::sort(expected.begin(), expected.end());
    QCOMPARE(report.Names, expected);
    // Every entry, including an empty file, must unpack to exactly the written bytes.
    for (const QString& name : expected)
      QCOMPARE(Unpack(archive.NativePath(), name), content);
  }

  // Two exports in one second beside the user's own files of those names: each
  // takes the next free name, and no file of the user's is replaced or deleted.
  void logExportNeverTakesAUsersFile_data() {
    QTest::addColumn<QStringList>("users"); // name=content; content "->x" makes a dangling link
    QTest::addColumn<QStringList>("archives");
    // The name both exports get from the fixed time, before any number is added.
    const QString base = QStringLiteral("Snapwick 2011-05-04 10.22.33");
    // The user's file takes the plain name, so the exports become " 2" and " 3". The ".part" row
    // shows that names shaped like temporary files do not block the plain name and are left
    // untouched.
    QTest::newRow("a file of that name")
        << QStringList{base + ".zip=mine"} << QStringList{base + " 2.zip", base + " 3.zip"};
    QTest::newRow("a dangling link of that name")
        << QStringList{base + ".zip=->nowhere"} << QStringList{base + " 2.zip", base + " 3.zip"};
    QTest::newRow("the names a temporary file once had")
        << QStringList{base + ".zip.part=mine", "." + base + ".zip.part=mine"}
        << QStringList{base + ".zip", base + " 2.zip"};
    QTest::newRow("a taken numbered name") << QStringList{base + ".zip=mine", base + " 2.zip=mine too"}
                                           << QStringList{base + " 3.zip", base + " 4.zip"};
  }
  void logExportNeverTakesAUsersFile() {
    QFETCH(QStringList, users);
    QFETCH(QStringList, archives);
    StartupTestApp app;
    QTemporaryDir data;
    app.LogFolder = FolderItem(data.filePath("Logs"));
    WriteFile(data.filePath("Logs/a Log.txt"), "logged");
    QDir().mkpath(DesktopPath());
    QStringList expected = archives;
    for (const QString& user : users) {
      // The split is at the first '=' only, so the content itself may hold '='.
      const QString name = user.section('=', 0, 0), content = user.section('=', 1);
      // The link points at a name that does not exist on the desktop, so it dangles.
      if (content.startsWith("->"))
        QVERIFY(QFile::link(DesktopPath() + "/" + content.mid(2), DesktopPath() + "/" + name));
      else
        WriteFile(DesktopPath() + "/" + name, content.toUtf8());
      // The desktop must end up holding exactly the new archives plus every user name.
      expected << name;
    }
    const QDateTime now(QDate(2011, 5, 4), QTime(10, 22, 33));
    QStringList written;
    // Both calls use the same time, so the second must find the first's name taken.
    for (int i = 0; i < 2; ++i)
      written << LogExport::WriteArchive(app, now).Name();
    QCOMPARE(written, archives);
    expected.sort();
    QCOMPARE(
        QDir(DesktopPath())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
        expected);
    // Links must still be links, and every user file must hold its original bytes.
    for (const QString& user : users) {
      const QString name = user.section('=', 0, 0), content = user.section('=', 1);
      const QFileInfo info(DesktopPath() + "/" + name);
      if (content.startsWith("->")) {
        QVERIFY(info.isSymLink());
        continue;
      }
      QFile file(info.filePath());
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll(), content.toUtf8());
    }
    // Each numbered archive must also be a valid zip.
    for (const QString& archive : archives)
      QVERIFY(Unzip(DesktopPath() + "/" + archive).Tested);
  }

  void logExportFailureIsTold_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("desktop takes no file") << "desktop";
    QTest::newRow("unreadable log file") << "unreadable";
  }
  void logExportFailureIsTold() {
    QFETCH(QString, failure);
    StartupTestApp app;
    QTemporaryDir data;
    app.LogFolder = FolderItem(data.filePath("Logs"));
    WriteFile(data.filePath("Logs/a Log.txt"), "readable");
    // Only used when running as root, where unreadable permissions would otherwise be ignored.
    std::optional<WithoutPermissionOverride> asUser;
    if (failure == "desktop") {
      // A regular file at the desktop path means the desktop folder cannot be used.
      WriteFile(DesktopPath(), "a file where the desktop folder should be");
    } else {
      WriteFile(data.filePath("Logs/b Log.txt"), "closed");
      // Only write permission is left, so the file cannot be read by its owner.
      QFile::setPermissions(data.filePath("Logs/b Log.txt"), QFileDevice::WriteOwner);
      if (::geteuid() == 0) QVERIFY(asUser.emplace().Dropped());
    }
    // The action is expected to report true even though the export fails; the failure shows only
    // as a message box.
    QVERIFY(app._ExportLogMenuItemFWS_Action());
    // Capabilities are restored before the remaining checks, which then run with the thread's
    // usual rights.
    asUser.reset();
    QCOMPARE(app.MessageBoxes.size(), 1);
    QVERIFY(app.MessageBoxes[0].startsWith("The log files could not be exported to the desktop."));
    // In the unreadable-log case no partial archive may be left on the desktop.
    if (failure != "desktop") QVERIFY(QDir(DesktopPath()).entryList(QDir::Files).isEmpty());
    // Deletes the file written at the desktop path; in the other row a folder stands there, which
    // init removes before the next test.
    QFile::remove(DesktopPath());
  }
};

// QTEST_MAIN creates a QApplication, which the widget tests need.
QTEST_MAIN(WindowsTest)
#include "tst_windows.moc"
