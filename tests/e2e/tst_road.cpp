// The whole program, offscreen: agreement, update check against the local
// server, device list with a prepared iPod, summary, copy, result, quit; a
// second start; Disagree; uncaught exceptions; the log export.
#include "Cooperative.h"
#include "DamagedFiles.h"
#include "DownloadUpdateWindowFWS.h"
#include "EulaWindowFWS.h"
#include "Exceptions.h"
#include "Heartbeat.h"
#include "HelperWindowFWS.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterForm.h"
#include "RoadWorld.h"
#include "StaticTextFlickerFree.h"
#include "SwitchPoints.h"
#include "Thread.h"
#include "UpdateAvailiableWindowFWS.h"
#include "iDeviceSourceList.h"
#include "winBasic.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QStyleHints>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTree = QStringLiteral(SNAPWICK_GPOD_TREES "/xB029");
const QStringList kCopied{"Family_ 2009/Family_ 2009 65.jpg", "Family_ 2009/Family_ 2009 66.jpg",
                          "Holiday/Holiday 64.jpg", "Holiday/Holiday 65.jpg"};
const QString kErrorMessage = QStringLiteral("An unexpected error has occurred.  Please enter your email "
                                             "address and a description of what exactly happened "
                                             "before this error occurred.");
constexpr int kUpdateCheckMs = 20000;
// Each volume is looked at on a thread of its own before it is listed.
constexpr int kListedMs = 30000;

// Kept out of line, so that an optimised build still shows them as frames of their own.
[[noreturn, gnu::noinline]] void FailFromTheButton() {
  throw OutOfBoundsException(QStringLiteral("row 9 of 2"));
}
[[noreturn, gnu::noinline]] void FailFromTheThread() {
  throw NilObjectException(QStringLiteral("no album"));
}

// A page with a button that fails, as a faulty page would.
class FaultyPage : public HelperWindowFWS {
public:
  FaultyPage() {
    resize(300, 120);
    Button = new QPushButton(QStringLiteral("Fail"), this);
    connect(Button, &QPushButton::clicked, this, [] { platform::Guard([] { FailFromTheButton(); }); });
  }
  QPushButton* Button;
};

} // namespace

class RoadTest : public QObject {
  Q_OBJECT

  std::unique_ptr<RoadWorld> _world;

  // From the device list to the summary of the volume listed as `name`.
  winBasic* OpenSummaryOf(const QString& name) {
    auto* select = TopPageAs<winSelectIDevice>();
    if (!select) return nullptr;
    iDeviceSourceList* list = select->Listbox1();
    if (!QTest::qWaitFor(
            [list, name] {
              for (int row = 1; row < list->ListCount(); ++row)
                if (list->NameAt(row) == name) return true;
              return false;
            },
            kListedMs))
      return nullptr;
    for (int row = 1; row < list->ListCount(); ++row)
      if (list->NameAt(row) == name)
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    if (!ClickToolbar(QStringLiteral("tbrNext"))) return nullptr;
    if (!QTest::qWaitFor([] { return TopPageAs<winBasic>() != nullptr; }, 10000)) return nullptr;
    return TopPageAs<winBasic>();
  }

  // From the first page to the summary of the prepared iPod.
  winBasic* StartAndOpenSummary(bool agreementExpected) {
    _world->app->Open();
    if (agreementExpected) {
      auto* eula = TopPageAs<EulaWindowFWS>();
      if (!eula) return nullptr;
      SaveScreenshot(&MainWindowFWS::Instance(), "agreement-page");
      QTest::mouseClick(eula->btnOk(), Qt::LeftButton);
    }
    if (!QTest::qWaitFor([] { return TopPageAs<winSelectIDevice>() != nullptr; }, kUpdateCheckMs))
      return nullptr;
    auto* select = TopPageAs<winSelectIDevice>();
    iDeviceSourceList* list = select->Listbox1();
    if (!QTest::qWaitFor([list] { return list->ListCount() >= 2; }, kListedMs)) return nullptr;
    SaveScreenshot(&MainWindowFWS::Instance(), "device-list");
    return OpenSummaryOf(QStringLiteral("IPOD"));
  }

  PhotoExporterFinishedForm* CopyToHardDrive() {
    if (!ClickToolbar(QStringLiteral("tbrHardDrive"))) return nullptr;
    if (!QTest::qWaitFor([] { return TopPageAs<PhotoExporterFinishedForm>() != nullptr; }, 30000))
      return nullptr;
    return TopPageAs<PhotoExporterFinishedForm>();
  }

  // Started, agreed, and on the device list with the prepared iPod listed; the keys go to the host.
  winSelectIDevice* StartAtTheDeviceList() {
    _world->app->Open();
    QTest::mouseClick(TopPageAs<EulaWindowFWS>()->btnOk(), Qt::LeftButton);
    if (!QTest::qWaitFor([] { return TopPageAs<winSelectIDevice>() != nullptr; }, kUpdateCheckMs))
      return nullptr;
    auto* select = TopPageAs<winSelectIDevice>();
    MainWindowFWS& host = MainWindowFWS::Instance();
    host.activateWindow();
    if (!QTest::qWaitForWindowActive(&host)) return nullptr;
    iDeviceSourceList* list = select->Listbox1();
    if (!QTest::qWaitFor([list] { return list->ListCount() >= 2; }, kListedMs)) return nullptr;
    list->SetListIndex(1);
    return select;
  }

  // Back as the user gives it: Escape, or a click on the left toolbar button,
  // which is "Back" on the summary and does nothing on the device list.
  static void Back(bool click) {
    MainWindowFWS& host = MainWindowFWS::Instance();
    if (!click) return QTest::keyClick(&host, Qt::Key_Escape);
    QVERIFY(ClickToolbar(TopPageAs<winBasic>() ? QStringLiteral("tbrBack") : QStringLiteral("ToolItem2")));
  }

  bool QuitAndWait() {
    if (!TriggerMenuItem(QStringLiteral("FileQuit"))) return false;
    return QTest::qWaitFor([this] { return !_world->app->ExitStatuses.isEmpty(); }, 20000);
  }

private slots:
  void init() { _world = std::make_unique<RoadWorld>(kTree); }
  void cleanup() { _world.reset(); }

  void mainRoad() {
    QVERIFY(_world->server.IsRunning());
    winBasic* summary = StartAndOpenSummary(true);
    QVERIFY(summary);
    QTRY_COMPARE(summary->StaticText(2)->text(), "2 Albums");
    QTRY_COMPARE(summary->StaticText(3)->text(), "4 Photos");
    PhotoExporterFinishedForm* result = CopyToHardDrive();
    QVERIFY(result);
    QCOMPARE(result->txtProgress()->Text(), "Copied 4 photos in 2 albums");
    SaveScreenshot(&MainWindowFWS::Instance(), "result-page");
    QVERIFY(ClickToolbar("tbrShow"));
    // Looked at on the disk's thread before it is opened.
    QTRY_COMPARE(_world->Opened, QList<QUrl>{QUrl::fromLocalFile(_world->Pictures() + "/Snapwick 1")});
    QVERIFY(ClickToolbar("tbrBack"));
    QCOMPARE(TopPageAs<winBasic>(), summary);
    // The format report runs on a thread of its own; a person takes longer than
    // this test to reach Quit, which ends the report wherever it stands.
    QVERIFY(QTest::qWaitFor([this] { return _world->Calls().contains("UnverifiedPhotoFormatsFWS"); }, 10000));
    QVERIFY(QuitAndWait());
    QCOMPARE(_world->app->ExitStatuses, QList<int>{0});
    QCOMPARE(_world->answerer.Messages, QStringList{"Please Give Us Your Feedback!"});
    QVERIFY(!QFileInfo::exists(_world->DataFolder() + "/Temp"));
    QVERIFY(QFileInfo::exists(_world->DataFolder() + "/Prefs"));

    const QStringList calls = _world->Calls();
    QStringList road;
    for (const QString& call : calls)
      if (call != "UnverifiedPhotoFormatsFWS") road << call;
    const QStringList expectedRoad{"CreateComputerInformation", "ReturnUpdateInformation",
                                   "StartBasicCopyToHardDrive", "FinishedCopying", "ProgramCloseFWS"};
    QVERIFY2(road == expectedRoad, qPrintable(calls.join(", ")));
    // The format report runs on its own thread while the summary page is shown.
    const qsizetype report = calls.indexOf("UnverifiedPhotoFormatsFWS");
    QVERIFY2(report > calls.indexOf("ReturnUpdateInformation"), qPrintable(calls.join(", ")));
    QCOMPARE(FilesUnder(_world->Pictures()),
             QStringList(kCopied).replaceInStrings(QRegularExpression("^"), "Snapwick 1/"));
  }

  // Maximised once at the device list, the window stays maximised along the
  // whole road and back (summary, copy, result, summary, device list), and
  // each page fills it: the list the whole page, the result line up to the
  // page's right margin. With SNAPWICK_SCREENSHOTS set, the maximised pages
  // are kept as pictures (under xvfb-run, a window manager must run).
  void maximisedWindowStaysMaximisedAlongTheRoad() {
    _world->app->Open();
    QTest::mouseClick(TopPageAs<EulaWindowFWS>()->btnOk(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([] { return TopPageAs<winSelectIDevice>() != nullptr; }, kUpdateCheckMs));
    iDeviceSourceList* list = TopPageAs<winSelectIDevice>()->Listbox1();
    QVERIFY(QTest::qWaitFor([list] { return list->ListCount() >= 2; }, kListedMs));
    MainWindowFWS& host = MainWindowFWS::Instance();
    QWidget* area = host.PageArea();
    host.showMaximized();
    const QSize screen = host.screen()->availableGeometry().size();
    QTRY_VERIFY_WITH_TIMEOUT(host.frameGeometry().width() >= screen.width() - 8 && area->width() > 600,
                             20000);
    const QSize maximised = host.size();
    QStringList failures;
    auto check = [&](const char* where) {
      HelperWindowFWS* top = host.TopPage();
      if (!host.isMaximized()) failures << QStringLiteral("%1: no longer maximised").arg(where);
      if (host.size() != maximised) failures << QStringLiteral("%1: the window changed its size").arg(where);
      if (!top || top->geometry() != area->rect())
        failures << QStringLiteral("%1: the page does not fill it").arg(where);
    };
    QTRY_COMPARE_WITH_TIMEOUT(list->geometry(), area->rect(), 20000);
    check("device list");
    list->SetListIndex(1);
    SaveScreenshot(&host, "device-list-maximised");
    QVERIFY(ClickToolbar(QStringLiteral("tbrNext")));
    QVERIFY(QTest::qWaitFor([] { return TopPageAs<winBasic>() != nullptr; }, 10000));
    check("summary");
    QVERIFY(ClickToolbar(QStringLiteral("tbrHardDrive")));
    QVERIFY(TopPageAs<PhotoExporterForm>());
    check("copy");
    QVERIFY(QTest::qWaitFor([] { return TopPageAs<PhotoExporterFinishedForm>() != nullptr; }, 30000));
    check("result");
    PhotoExporterFinishedForm* result = TopPageAs<PhotoExporterFinishedForm>();
    QCOMPARE(result->txtProgress()->geometry().right(), area->width() - 20 - 1);
    SaveScreenshot(&host, "result-page-maximised");
    QVERIFY(ClickToolbar(QStringLiteral("tbrBack")));
    QVERIFY(TopPageAs<winBasic>());
    check("summary again");
    QVERIFY(ClickToolbar(QStringLiteral("tbrBack")));
    QVERIFY(TopPageAs<winSelectIDevice>());
    check("device list again");
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    QVERIFY(QuitAndWait());
  }

  // The main road without the mouse past the agreement: Return goes on, Escape
  // goes back, and the toolbar says so in its tool tips and is in the focus chain.
  void keyboardRoad() {
    _world->app->Open();
    QTest::mouseClick(TopPageAs<EulaWindowFWS>()->btnOk(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([] { return TopPageAs<winSelectIDevice>() != nullptr; }, kUpdateCheckMs));
    MainWindowFWS& host = MainWindowFWS::Instance();
    host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host));
    auto key = [&host](Qt::Key k) { QTest::keyClick(&host, k); };
    iDeviceSourceList* list = TopPageAs<winSelectIDevice>()->Listbox1();
    QVERIFY(QTest::qWaitFor([list] { return list->ListCount() >= 2; }, kListedMs));
    QCOMPARE(host.MainToolbar()->Item(2)->toolTip(), QStringLiteral("Next (Return)"));
    QWidget* next = host.MainToolbar()->WidgetOf(host.MainToolbar()->Item(2));
    QVERIFY(next->focusPolicy() & Qt::TabFocus);
    // The keys go to the list first.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), list, 20000);
    for (int i = 0; i < 3 && list->ListIndex() < 1; ++i)
      QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->ListIndex(), 1);
    // Tab leaves the list for the toolbar's buttons.
    QTest::keyClick(list, Qt::Key_Tab);
    QVERIFY(qobject_cast<QToolButton*>(QApplication::focusWidget()));

    key(Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([] { return TopPageAs<winBasic>() != nullptr; }, 10000));
    key(Qt::Key_Escape);
    // At once: the thread that filled the summary may still be ending, and the
    // Next must not be lost meanwhile.
    QVERIFY(TopPageAs<winSelectIDevice>());
    key(Qt::Key_Enter);
    QVERIFY(QTest::qWaitFor([] { return TopPageAs<winBasic>() != nullptr; }, 30000));
    QCOMPARE(host.MainToolbar()->Item(0)->toolTip(), QStringLiteral("Back (Esc)"));
    QCOMPARE(host.MainToolbar()->Item(2)->toolTip(), QStringLiteral("Copy To Hard Drive (Return)"));
    key(Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([] { return TopPageAs<PhotoExporterFinishedForm>() != nullptr; }, 30000));
    QCOMPARE(host.MainToolbar()->Item(2)->toolTip(), QStringLiteral("Show Copied Files (Return)"));
    // No toolbar button stands focused while Return presses another one.
    QVERIFY(!qobject_cast<QToolButton*>(QApplication::focusWidget()));
    key(Qt::Key_Return);
    QTRY_COMPARE(_world->Opened, QList<QUrl>{QUrl::fromLocalFile(_world->Pictures() + "/Snapwick 1")});
    key(Qt::Key_Escape);
    QVERIFY(TopPageAs<winBasic>());
    QCOMPARE(FilesUnder(_world->Pictures()),
             QStringList(kCopied).replaceInStrings(QRegularExpression("^"), "Snapwick 1/"));
    QVERIFY(QuitAndWait());
  }

  // Escape stops a copy as the Stop button does.
  void escapeStopsTheCopy() {
    QVERIFY(StartAndOpenSummary(true));
    MainWindowFWS& host = MainWindowFWS::Instance();
    host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host));
    QVERIFY(ClickToolbar(QStringLiteral("tbrHardDrive")));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    QCOMPARE(host.MainToolbar()->Item(2)->toolTip(), QStringLiteral("Stop (Esc)"));
    // One photo at a time, so that the key comes between two photos.
    exporter->Options.InFlight = 1;
    exporter->AfterPhoto = [&host](int photo) {
      if (photo == 1) QTest::keyClick(&host, Qt::Key_Escape);
    };
    PhotoExporterFinishedForm* result = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&result] { return (result = TopPageAs<PhotoExporterFinishedForm>()) != nullptr; }, 30000));
    QCOMPARE(result->txtProgress()->Text(), "Copied 1 photos in 1 albums");
    QCOMPARE(result->txtDetail()->Text(), "3 photos were not copied: the copy was stopped before the end.");
    QVERIFY(QuitAndWait());
  }

  // Back at every point where the device list's thread gives way while it
  // reads the iPod and then counts its photos on the summary page, which it
  // pushed: the summary is either left whole or closed, and the program goes on.
  void backWhileTheSummaryLoads_data() {
    QTest::addColumn<bool>("click");
    QTest::newRow("Escape") << false;
    QTest::newRow("a click on Back") << true;
  }
  void backWhileTheSummaryLoads() {
    QFETCH(bool, click);
    winSelectIDevice* select = StartAtTheDeviceList();
    QVERIFY(select);
    QStyleHints* hints = QGuiApplication::styleHints();
    const int interval = hints->mouseDoubleClickInterval();
    // Clicks count as soon as they come; the double-click guard has tests of its own.
    hints->setMouseDoubleClickInterval(1);
    const auto loading = [select] { return select->Thread1().IsRunning(); };
    int points = 0, closed = 0;
    for (int n = 1;; ++n) {
      SwitchPoints at([select] { return Thread::Current() == &select->Thread1(); }, n);
      QTest::keyClick(&MainWindowFWS::Instance(), Qt::Key_Return);
      QVERIFY(platform::WaitUntil([&] { return at.Held() || !loading(); }, 30000, 1));
      if (!at.Held()) break;
      points = n;
      const bool onTheSummary = TopPageAs<winBasic>() != nullptr;
      Back(click);
      at.Release();
      QVERIFY2(platform::WaitUntil([&] { return !loading(); }, 30000, 1), qPrintable(QString::number(n)));
      if (winBasic* summary = TopPageAs<winBasic>()) {
        QCOMPARE(summary->StaticText(2)->text(), "2 Albums");
        QCOMPARE(summary->StaticText(3)->text(), "4 Photos");
        QTest::keyClick(&MainWindowFWS::Instance(), Qt::Key_Escape);
      } else {
        closed += onTheSummary;
      }
      QCOMPARE(TopPageAs<winSelectIDevice>(), select);
      // Every summary goes, however it was left. (A page closed by a key that
      // the test sends outside any event loop is deleted only where deferred
      // deletions are carried out, as the program's own loop and qWaitFor do.)
      QVERIFY(QTest::qWaitFor([] { return MainWindowFWS::Instance().findChildren<winBasic*>().isEmpty(); },
                              30000));
      QVERIFY2(_world->answerer.Messages.isEmpty(), qPrintable(QString::number(n)));
    }
    hints->setMouseDoubleClickInterval(interval);
    QVERIFY2(points > 10 && closed > 0,
             qPrintable(QStringLiteral("%1 points, %2 closed").arg(points).arg(closed)));
    QVERIFY(_world->app->ExitStatuses.isEmpty());
    QVERIFY(QuitAndWait());
    QCOMPARE(_world->app->ExitStatuses, QList<int>{0});
  }

  // Escape at once after "Copy To Hard Drive" stops the copy before its first
  // photo, and Escape at once on the result page goes back; every file left is
  // whole. (The copy closed at each of its switch points has a test of its own.)
  void escapeAtOnceAfterCopyToHardDrive() {
    QVERIFY(StartAndOpenSummary(true));
    MainWindowFWS& host = MainWindowFWS::Instance();
    host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host));
    QTest::keyClick(&host, Qt::Key_Return);
    QTest::keyClick(&host, Qt::Key_Escape);
    PhotoExporterFinishedForm* result = nullptr;
    QVERIFY(
        QTest::qWaitFor([&] { return (result = TopPageAs<PhotoExporterFinishedForm>()) != nullptr; }, 30000));
    QCOMPARE(result->txtProgress()->Text(), "Copied 0 photos in 0 albums");
    QCOMPARE(result->txtDetail()->Text(), "4 photos were not copied: the copy was stopped before the end.");
    QTest::keyClick(&host, Qt::Key_Escape);
    QVERIFY(TopPageAs<winBasic>());
    QCOMPARE(FilesUnder(_world->Pictures()), QStringList{});
    QCOMPARE(DamagedFiles(_world->Pictures()), QStringList{});
    QVERIFY(_world->answerer.Messages.isEmpty());
    QVERIFY(QuitAndWait());
  }

  // An offered update: "Download Update", then Back at once, before the
  // download starts; the offer stays, and the program goes on from it.
  void updatePagesLeftAtOnce() {
    QTemporaryDir dir;
    QFile update(dir.filePath("update.json"));
    QVERIFY(update.open(QIODevice::WriteOnly));
    update.write(QJsonDocument(QJsonObject{{"FreeVersion", "10.3"},
                                           {"FreeDescription", "Faster copies."},
                                           {"FreeDownloadUrl", "https://127.0.0.1:9/Snapwick-10.3.deb"}})
                     .toJson());
    update.close();
    _world.reset();
    _world = std::make_unique<RoadWorld>(kTree, QStringList{"--update", update.fileName()});
    _world->app->Open();
    QTest::mouseClick(TopPageAs<EulaWindowFWS>()->btnOk(), Qt::LeftButton);
    QVERIFY(
        QTest::qWaitFor([] { return TopPageAs<UpdateAvailiableWindowFWS>() != nullptr; }, kUpdateCheckMs));
    auto* offer = TopPageAs<UpdateAvailiableWindowFWS>();
    QTest::mouseClick(offer->btnDownload, Qt::LeftButton);
    QPointer<DownloadUpdateWindowFWS> download = TopPageAs<DownloadUpdateWindowFWS>();
    QVERIFY(download);
    QTest::mouseClick(download->btnBack, Qt::LeftButton);
    QCOMPARE(TopPageAs<UpdateAvailiableWindowFWS>(), offer);
    QTRY_VERIFY(download.isNull());
    QTest::mouseClick(offer->btnSkip, Qt::LeftButton);
    QVERIFY(TopPageAs<winSelectIDevice>());
    QVERIFY(!QFileInfo::exists(_world->DataFolder() + "/Updates") ||
            QDir(_world->DataFolder() + "/Updates").isEmpty());
    QVERIFY(_world->answerer.Messages.isEmpty());
    QVERIFY(QuitAndWait());
    QCOMPARE(_world->app->ExitStatuses, QList<int>{0});
  }

  // Quit while the update check waits for its answer: the program quits in
  // order, and the late answer finds nothing to act on.
  void quitWhileTheUpdateCheckWaits() {
    _world.reset();
    _world = std::make_unique<RoadWorld>(kTree, QStringList{"--delay", "ReturnUpdateInformation=5"});
    _world->app->Open();
    QTest::mouseClick(TopPageAs<EulaWindowFWS>()->btnOk(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([this] { return _world->Calls().contains("ReturnUpdateInformation"); },
                            kUpdateCheckMs));
    QVERIFY(QuitAndWait());
    QCOMPARE(_world->app->ExitStatuses, QList<int>{0});
    QVERIFY(!MainWindowFWS::HasInstance());
    QVERIFY(!QFileInfo::exists(_world->DataFolder() + "/Temp"));
  }

  void secondStartSkipsTheAgreement() {
    _world->app->Open();
    QVERIFY(TopPageAs<EulaWindowFWS>());
    QTest::mouseClick(TopPageAs<EulaWindowFWS>()->btnOk(), Qt::LeftButton);
    QVERIFY(QuitAndWait());
    _world->NewRun();
    _world->server.Mark();
    _world->app->Open();
    QCOMPARE(MainWindowFWS::Instance().TopPage()->objectName(), QStringLiteral("CheckForUpdateFWS"));
    QCOMPARE(MainWindowFWS::Instance().PageCount(), 1);
    QVERIFY(QTest::qWaitFor([] { return TopPageAs<winSelectIDevice>() != nullptr; }, kUpdateCheckMs));
    // Closing the host window quits the same way as File Quit.
    MainWindowFWS::Instance().close();
    QVERIFY(QTest::qWaitFor([this] { return !_world->app->ExitStatuses.isEmpty(); }, 20000));
    QCOMPARE(_world->app->ExitStatuses, QList<int>{0});
    QVERIFY2(_world->LastCallBecomes("ProgramCloseFWS"), qPrintable(_world->Calls().join(", ")));
    QVERIFY(!QFileInfo::exists(_world->DataFolder() + "/Temp"));
  }

  // A logout or `kill` while the user looks at the device list, or in the
  // middle of a copy: the program quits in order and "Temp" goes.
  void terminationSignalQuitsInOrder_data() {
    QTest::addColumn<bool>("duringCopy");
    QTest::newRow("device list on screen") << false;
    QTest::newRow("in the middle of a copy") << true;
  }
  void terminationSignalQuitsInOrder() {
    QFETCH(bool, duringCopy);
    if (duringCopy) {
      QVERIFY(StartAndOpenSummary(true));
      QVERIFY(ClickToolbar(QStringLiteral("tbrHardDrive")));
      auto* exporter = TopPageAs<PhotoExporterForm>();
      QVERIFY(exporter);
      bool tempMade = false;
      // One photo at a time, so that the signal comes while photos are still to be copied.
      exporter->Options.InFlight = 1;
      exporter->AfterPhoto = [this, &tempMade](int photo) {
        if (photo != 1) return;
        // A mounted iPod's files are read in place: "Temp" stands, empty.
        tempMade = QFileInfo(_world->DataFolder() + "/Temp").isDir();
        ::kill(::getpid(), SIGTERM);
        // The copy waits here until the quit comes and ends it, however long that takes.
        for (;;)
          platform::Sleep(50);
      };
      QVERIFY(QTest::qWaitFor([this] { return !_world->app->ExitStatuses.isEmpty(); }, 20000));
      QVERIFY(tempMade);
      QVERIFY(FilesUnder(_world->Pictures()).size() < kCopied.size());
    } else {
      _world->app->Open();
      QTest::mouseClick(TopPageAs<EulaWindowFWS>()->btnOk(), Qt::LeftButton);
      QVERIFY(QTest::qWaitFor([] { return TopPageAs<winSelectIDevice>() != nullptr; }, kUpdateCheckMs));
      ::kill(::getpid(), SIGTERM);
      QVERIFY(QTest::qWaitFor([this] { return !_world->app->ExitStatuses.isEmpty(); }, 20000));
    }
    QCOMPARE(_world->app->ExitStatuses, QList<int>{0});
    QVERIFY(!QFileInfo::exists(_world->DataFolder() + "/Temp"));
    QVERIFY2(_world->LastCallBecomes("ProgramCloseFWS"), qPrintable(_world->Calls().join(", ")));
    QVERIFY(_world->answerer.Messages.isEmpty());
    QVERIFY(!MainWindowFWS::HasInstance());
  }

  void disagreeQuits() {
    _world->app->Open();
    auto* eula = TopPageAs<EulaWindowFWS>();
    QVERIFY(eula);
    QTest::mouseClick(eula->btnCancel(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([this] { return !_world->app->ExitStatuses.isEmpty(); }, 20000));
    QCOMPARE(_world->app->ExitStatuses, QList<int>{0});
    QVERIFY(!QFileInfo::exists(_world->DataFolder() + "/Prefs"));
    QVERIFY(!QFileInfo::exists(_world->DataFolder() + "/Temp"));
    QVERIFY2(_world->LastCallBecomes("ProgramCloseFWS"), qPrintable(_world->Calls().join(", ")));
  }

  void uncaughtExceptionsLeaveTheProgramWorking() {
    winBasic* summary = StartAndOpenSummary(true);
    QVERIFY(summary);
    QVERIFY(CopyToHardDrive());
    QVERIFY(ClickToolbar("tbrBack"));
    _world->server.Mark();

    auto* faulty = new FaultyPage();
    faulty->Show(false);
    QTest::mouseClick(faulty->Button, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([this] { return _world->answerer.Messages.size() == 1; }, 10000));
    faulty->Close();
    Thread thread([] { FailFromTheThread(); });
    thread.Run();
    QVERIFY(QTest::qWaitFor([this] { return _world->answerer.Messages.size() == 2; }, 10000));
    QCOMPARE(_world->answerer.Messages, (QStringList{kErrorMessage, kErrorMessage}));
    QVERIFY(QTest::qWaitFor([this] { return _world->Calls().count("UnhandledExceptionFWS") == 2; }, 10000));
    const QString log = _world->LogText();
    QVERIFY2(log.contains("FailFromTheButton"), qPrintable(log));
    QVERIFY2(log.contains("FailFromTheThread"), qPrintable(log));
    QVERIFY(_world->app->ExitStatuses.isEmpty());

    QCOMPARE(TopPageAs<winBasic>(), summary);
    PhotoExporterFinishedForm* again = CopyToHardDrive();
    QVERIFY(again);
    QCOMPARE(again->txtProgress()->Text(), "Copied 4 photos in 2 albums");
    QCOMPARE(FilesUnder(_world->Pictures() + "/Snapwick 2"), kCopied);
    QVERIFY(QuitAndWait());
  }

  // Named pipes where the device should have files: a thumbnail file of one
  // iPod, the photo database of another. Nothing waits on them: the window
  // keeps answering, each is told in plain words, and the rest goes on.
  void namedPipesOnTheDevice() {
    const QString thumb = _world->table[0].MountPoint + "/Photos/Thumbs/F1067_1.ithmb";
    QVERIFY(QFile::remove(thumb));
    QCOMPARE(::mkfifo(QFile::encodeName(thumb).constData(), 0600), 0);
    _world->AddVolume(QStringLiteral("PIPEPOD"), kTree);
    const QString database = _world->table[1].MountPoint + "/Photos/Photo Database";
    QVERIFY(QFile::remove(database));
    QCOMPARE(::mkfifo(QFile::encodeName(database).constData(), 0600), 0);
    Heartbeat heartbeat;

    winBasic* summary = StartAndOpenSummary(true);
    QVERIFY(summary);
    // The page is filled after it is shown, by the thread that loaded the device.
    QTRY_COMPARE_WITH_TIMEOUT(summary->StaticText(3)->text(), QStringLiteral("4 Photos"), 20000);
    QCOMPARE(summary->StaticText(4)->text(), QString());
    heartbeat.Listen();
    PhotoExporterFinishedForm* result = CopyToHardDrive();
    QVERIFY(result);
    QVERIFY(heartbeat.Beats() > 0);
    // No photo written, no album folder made, none counted.
    QCOMPARE(result->txtProgress()->Text(), "Copied 0 photos in 0 albums");
    QVERIFY(FilesUnder(_world->Pictures()).isEmpty());
    QVERIFY2(_world->LogText().contains("F1067_1.ithmb\" is a named pipe, not a regular file"),
             qPrintable(_world->LogText()));

    QVERIFY(ClickToolbar("tbrBack"));
    QVERIFY(ClickToolbar("tbrBack"));
    heartbeat.Listen();
    summary = OpenSummaryOf(QStringLiteral("PIPEPOD"));
    QVERIFY(summary);
    QVERIFY(heartbeat.Beats() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(summary->StaticText(2)->text(), QStringLiteral("0 Albums"), 20000);
    // The damage notice comes after the counts.
    QTRY_COMPARE_WITH_TIMEOUT(
        summary->StaticText(4)->text(),
        QStringLiteral("The photo database on this device is damaged; some photos may be missing."), 20000);
    SaveScreenshot(&MainWindowFWS::Instance(), "damaged-database");
    QVERIFY(_world->answerer.Messages.isEmpty()); // no uncaught exception
    QVERIFY(QuitAndWait());
  }

  void aboutAndLogExport() {
    winBasic* summary = StartAndOpenSummary(true);
    QVERIFY(summary);
    // The summary's photo report is what the log holds: the export waits until it is written.
    QTRY_COMPARE_WITH_TIMEOUT(summary->StaticText(3)->text(), QStringLiteral("4 Photos"), 20000);
    QVERIFY(QTest::qWaitFor([summary] { return !summary->thrLogPhotoInformation().IsRunning(); }, 20000));
    // The About box is modal: it is closed from its own event loop once it shows.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&closer] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "AboutWindowFWS" && w->isVisible()) {
          closer.stop();
          SaveScreenshot(w, "about-box");
          w->close();
        }
    });
    closer.start();
    QVERIFY(TriggerMenuItem("AboutMenuItemFWS"));
    QVERIFY(TriggerMenuItem("FeedbackMenuItemFWS"));
    QCOMPARE(_world->answerer.Messages, QStringList{"Please Give Us Your Feedback!"});
    QVERIFY(TriggerMenuItem("ExportLogMenuItemFWS"));
    const QStringList archives = QDir(_world->Desktop()).entryList({"Snapwick *.zip"}, QDir::Files);
    QCOMPARE(archives.size(), 1);
    QProcess unzip;
    unzip.start("unzip", {"-t", _world->Desktop() + "/" + archives[0]});
    QVERIFY(unzip.waitForFinished(20000));
    const QString output = QString::fromUtf8(unzip.readAllStandardOutput());
    QVERIFY2(unzip.exitCode() == 0, qPrintable(output + QString::fromUtf8(unzip.readAllStandardError())));
    QVERIFY2(output.contains("Logs/") && output.contains("Snapwick Log.txt"), qPrintable(output));
    QVERIFY(QuitAndWait());
  }
};

QTEST_MAIN(RoadTest)
#include "tst_road.moc"
