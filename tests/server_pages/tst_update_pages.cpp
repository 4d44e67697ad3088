// The update query and the update-check and offer pages against the local
// server of tools/xmlrpc_server on 127.0.0.1, pushed on a real host window offscreen.
#include "CancellationScope.h"
#include "CheckForUpdateFWS.h"
#include "Cooperative.h"
#include "DownloadUpdateWindowFWS.h"
#include "LocalServer.h"
#include "PagesFixture.h"
#include "PushButtonCrossPlatform.h"
#include "UpdateAvailiableWindowFWS.h"
#include "WaitPoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QSysInfo>
#include <QTcpServer>
#include <QTextEdit>
#include <QtTest>
#include <optional>

namespace {

// Returns the full path of the written file, or an empty string if it could not be opened or fewer
// bytes than given were written.
QString WriteFile(QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QFile file(dir.filePath(name));
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return file.fileName();
}

// Builds the update answer the server hands back. An empty version means no offer of that kind.
// The free description carries markup so the tests can check that it is shown literally.
QByteArray UpdateJson(const QString& freeVersion, const QString& paidVersion, bool paidForced) {
  QJsonObject offer{{"FreeVersion", freeVersion},
                    {"FreeDescription", "Faster copies.\n<b>Not bold</b>"},
                    {"FreeDownloadUrl", "https://updates.example.com/Snapwick-10.3.deb"},
                    {"FreeForceUpdate", false},
                    {"PaidVersion", paidVersion},
                    {"PaidDescription", "A new look."},
                    {"PaidDownloadUrl", "https://updates.example.com/Snapwick-11.0.deb"},
                    {"PaidForceUpdate", paidForced}};
  return QJsonDocument(offer).toJson();
}

// A port on 127.0.0.1 with nothing listening on it.
int ClosedPort() {
  // Binds any free local port and reads it back. The probe closes when it goes out of scope, so
  // nothing listens on the port afterwards.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  return probe.serverPort();
}

} // namespace

class UpdatePagesTest : public QObject {
  Q_OBJECT

private slots:
  void answerLeadsOn_data();
  void answerLeadsOn();
  void queryNamesProgramAndPlatform();
  void remindMeLaterKeepsTheOfferBeneath();
  void downloadThenBackReturnsToTheOffer_data();
  void downloadThenBackReturnsToTheOffer();
  void progressBarFillsAndStaysFull();
  void checkPageClosedWhileItWaits_data();
  void checkPageClosedWhileItWaits();
  void closedAtEveryWaitPoint_data();
  void closedAtEveryWaitPoint();
  void screenshots();

private:
  // Pushes an update-check page whose query leaves at once.
  CheckForUpdateFWS* PushCheckPage(int answerTimeoutMs = CheckForUpdateFWS::kAnswerTimeoutMs) {
    // A period of 0 makes the query timer fire on the next event-loop turn. AnswerTimeoutMs can be
    // shortened for the row whose server never answers.
    auto* page = new CheckForUpdateFWS();
    page->AnswerTimeoutMs = answerTimeoutMs;
    page->tmrCheckForUpdate.SetPeriod(0);
    page->Show(true);
    return page;
  }
  // Runs one attempt that closes the check page at its nth wait point, setting closed when that
  // happened.
  void CloseCheckPageAt(int n, const LocalServer& server, bool& closed);
  void CloseOfferPageAt(int n, bool& closed);
};

// offeredVersion names the version the offer page must show. Empty means the program moves on to
// its first page, that is, the main window opens once and no offer is pushed.
void UpdatePagesTest::answerLeadsOn_data() {
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<QByteArray>("update");
  QTest::addColumn<QString>("path");
  QTest::addColumn<int>("answerTimeoutMs");
  QTest::addColumn<QString>("offeredVersion"); // empty: the program's first page
  QTest::addColumn<bool>("free");
  QTest::addColumn<bool>("forced");

  const int normal = CheckForUpdateFWS::kAnswerTimeoutMs;
  QTest::newRow("free 10.3 wins over paid 11.0")
      << QStringList{} << UpdateJson("10.3", "11.0", false) << "/RPC2" << normal << "10.3" << true << false;
  QTest::newRow("paid 11.0, forced") << QStringList{} << UpdateJson("", "11.0", true) << "/RPC2" << normal
                                     << "11.0" << false << true;
  QTest::newRow("computer information fails, query still answered")
      << QStringList{"--fault", "CreateComputerInformation=3:down"} << UpdateJson("10.3", "", false)
      << "/RPC2" << normal << "10.3" << true << false;
  QTest::newRow("no offer") << QStringList{} << UpdateJson("", "", false) << "/RPC2" << normal << "" << false
                            << false;
  QTest::newRow("fault") << QStringList{"--fault", "ReturnUpdateInformation=4:no updates today"}
                         << UpdateJson("10.3", "", false) << "/RPC2" << normal << "" << false << false;
  QTest::newRow("HTTP 500") << QStringList{"--status", "/broken=500"} << UpdateJson("10.3", "", false)
                            << "/broken" << normal << "" << false << false;
  QTest::newRow("string instead of a struct") << QStringList{"--raw", "/string=@string"} << QByteArray()
                                              << "/string" << normal << "" << false << false;
  // The server delays its answer by 60 seconds while the page gives up after 300 ms, so the page
  // moves on without an answer.
  QTest::newRow("never answers") << QStringList{"--delay", "ReturnUpdateInformation=60"}
                                 << UpdateJson("10.3", "", false) << "/RPC2" << 300 << "" << false << false;
  QTest::newRow("closed port") << QStringList{} << QByteArray() << "closed" << normal << "" << false << false;
}

void UpdatePagesTest::answerLeadsOn() {
  QFETCH(QStringList, options);
  QFETCH(QByteArray, update);
  QFETCH(QString, path);
  QFETCH(int, answerTimeoutMs);
  QFETCH(QString, offeredVersion);
  QFETCH(bool, free);
  QFETCH(bool, forced);

  PagesFixture fixture;
  QTemporaryDir dir;
  // The update file is passed only to rows that supply an answer. The string row uses a raw reply
  // instead, and the closed-port row never reaches a server.
  if (!update.isEmpty()) options << "--update" << WriteFile(dir, "update.json", update);
  const QByteArray stringReply = "<?xml version=\"1.0\"?><methodResponse><params><param><value><string>10.3"
                                 "</string></value></param></params></methodResponse>";
  // Replaces the placeholder with the path of a raw XML reply whose value is a plain string
  // instead of a struct. Only the string row contains the placeholder.
  options.replaceInStrings("@string", WriteFile(dir, "string.xml", stringReply));
  LocalServer server(options);
  QVERIFY(server.IsRunning());
  // "closed" sends the query to a port nothing listens on. Every other row uses the local server
  // with the row's path.
  fixture.Server.Url = path == "closed" ? QStringLiteral("http://127.0.0.1:%1/RPC2").arg(ClosedPort())
                                        : server.Address() + path;

  CheckForUpdateFWS* page = PushCheckPage(answerTimeoutMs);
  QVERIFY(platform::WaitUntil([&] { return page->IsDone(); }, 30000));
  MainWindowFWS& host = MainWindowFWS::Instance();
  if (offeredVersion.isEmpty()) {
    // Whatever else is still under way must not move on a second time.
    if (answerTimeoutMs == CheckForUpdateFWS::kAnswerTimeoutMs)
      QVERIFY(platform::WaitUntil([&] { return !page->FWUpdate.IsBusy(); }, 30000));
    // Lets any queued late work run, so a second move-on would show up as a second main-window
    // opening.
    QCoreApplication::processEvents();
    QCOMPARE(fixture.App().MainWindowOpenings, 1);
    QCOMPARE(host.PageCount(), 1);
    return;
  }
  // With an offer, the main window does not open. The check page stays at the bottom and the offer
  // is pushed above it with the keep flag set.
  QCOMPARE(fixture.App().MainWindowOpenings, 0);
  QCOMPARE(host.PageCount(), 2);
  QCOMPARE(host.Page(0), page);
  auto* offer = qobject_cast<UpdateAvailiableWindowFWS*>(host.TopPage());
  QVERIFY(offer);
  QVERIFY(host.KeepFlag(1));
  QCOMPARE(offer->txtHeadline->text(), QString("A new version of Snapwick is available!"));
  QCOMPARE(offer->txtNewVersion->text(), "Version " + offeredVersion);
  QCOMPARE(offer->txtCurrentVersion->text(), QString("You have version 10.2 Release 1"));
  QCOMPARE(offer->txtFreeOrPaid->text(), QString(free ? "This is a free update." : "This is a paid update."));
  QCOMPARE(offer->txtDescription->toPlainText(),
           QString(free ? "Faster copies.\n<b>Not bold</b>" : "A new look."));
  // Plain text format keeps markup coming from the server from being rendered.
  QCOMPARE(offer->txtHeadline->textFormat(), Qt::PlainText);
  QCOMPARE(offer->txtNewVersion->textFormat(), Qt::PlainText);
  QCOMPARE(offer->DownloadUrl(), QString(free ? "https://updates.example.com/Snapwick-10.3.deb"
                                              : "https://updates.example.com/Snapwick-11.0.deb"));
  QCOMPARE(offer->ForceUpdate(), forced);
  QCOMPARE(offer->btnSkip->isVisible(), !forced);
  QVERIFY(offer->btnDownload->isVisible());
  QVERIFY(!host.MainToolbar()->isVisible());
  // The offer page hides the toolbar and sets the host's content to 602×411.
  QCOMPARE(host.ContentSize(), QSize(602, 411));
}

// The page makes exactly two calls, computer information first and then the update query. The
// query carries five parameters: the company key, the program identifier, and the platform as
// "linux-" plus the CPU architecture, sent with type str.
void UpdatePagesTest::queryNamesProgramAndPlatform() {
  PagesFixture fixture;
  LocalServer server;
  QVERIFY(server.IsRunning());
  fixture.Server.Url = server.Address() + "/RPC2";
  CheckForUpdateFWS* page = PushCheckPage();
  QVERIFY(platform::WaitUntil([&] { return page->IsDone(); }, 30000));

  QCOMPARE(server.RecordedMethods(), QStringList({"CreateComputerInformation", "ReturnUpdateInformation"}));
  const QJsonObject query = server.Recorded().at(1);
  const QJsonArray params = query["params"].toArray();
  QCOMPARE(params.size(), 5);
  QCOMPARE(params.at(1).toString(), QString("company-key-1"));
  QCOMPARE(params.at(3).toString(), QString("ARNUK10.2.0.1"));
  QCOMPARE(params.at(4).toString(), "linux-" + QSysInfo::currentCpuArchitecture());
  QCOMPARE(query["types"].toArray().at(4).toString(), QString("str"));
}

// Skip opens the main window once but leaves the offer as the top page beneath it. The two
// buttons' geometries are checked as well.
void UpdatePagesTest::remindMeLaterKeepsTheOfferBeneath() {
  PagesFixture fixture;
  auto* offer = new UpdateAvailiableWindowFWS(true, "10.3", "notes", "https://127.0.0.1:1/a.deb", false);
  offer->Show(true);
  QTest::mouseClick(offer->btnSkip, Qt::LeftButton);
  QCOMPARE(fixture.App().MainWindowOpenings, 1);
  QCOMPARE(MainWindowFWS::Instance().TopPage(), offer);
  QCOMPARE(offer->btnSkip->geometry(), QRect(96, 371, 144, 20));
  QCOMPARE(offer->btnDownload->geometry(), QRect(430, 371, 143, 20));
}

void UpdatePagesTest::downloadThenBackReturnsToTheOffer_data() {
  QTest::addColumn<bool>("forced");
  QTest::newRow("optional") << false;
  QTest::newRow("forced") << true;
}

// Download pushes the download page; the host then holds two pages. Back is hidden when the update
// is forced, so the forced row ends there. Otherwise Back returns to the unchanged offer, and a
// second Download again leaves two pages, so the earlier download page did not stay on the stack.
void UpdatePagesTest::downloadThenBackReturnsToTheOffer() {
  QFETCH(bool, forced);
  PagesFixture fixture;
  MainWindowFWS& host = MainWindowFWS::Instance();
  auto* offer = new UpdateAvailiableWindowFWS(true, "10.3", "notes", "https://127.0.0.1:1/a.deb", forced);
  offer->Show(true);

  QTest::mouseClick(offer->btnDownload, Qt::LeftButton);
  auto* download = qobject_cast<DownloadUpdateWindowFWS*>(host.TopPage());
  QVERIFY(download);
  QCOMPARE(host.PageCount(), 2);
  QCOMPARE(download->btnBack->isVisible(), !forced);
  QVERIFY(download->PushButton1->isVisible());
  QCOMPARE(host.ContentSize(), QSize(356, 135));
  if (forced) return;

  // Stops the download page's timer before leaving it, so the timer does no further work while the
  // test goes on.
  download->Timer1.SetMode(Timer::ModeOff);
  QTest::mouseClick(download->btnBack, Qt::LeftButton);
  QCOMPARE(host.TopPage(), offer);
  QCOMPARE(offer->txtNewVersion->text(), QString("Version 10.3"));
  QTest::mouseClick(offer->btnDownload, Qt::LeftButton);
  auto* second = qobject_cast<DownloadUpdateWindowFWS*>(host.TopPage());
  QVERIFY(second);
  second->Timer1.SetMode(Timer::ModeOff);
  QCOMPARE(host.PageCount(), 2);
}

// Six ticks fill the bar; later ticks keep it full.
void UpdatePagesTest::progressBarFillsAndStaysFull() {
  // The query timer is off, so only the bar runs, ticking every millisecond until it reaches its
  // maximum of 1500.
  PagesFixture fixture;
  auto* check = new CheckForUpdateFWS();
  check->tmrCheckForUpdate.SetMode(Timer::ModeOff);
  check->tmrProgressBar.SetPeriod(1);
  check->Show(true);
  QVERIFY(platform::WaitUntil([&] { return check->ProgressBar1->value() == 1500; }, 10000));
  QCOMPARE(check->ProgressBar1->maximum(), 1500);
  int ticks = 0;
  // The init-capture copies the original action before OnAction is replaced, so the wrapper calls
  // the real tick without calling itself.
  check->tmrProgressBar.OnAction = [&, action = check->tmrProgressBar.OnAction] {
    action();
    ++ticks;
  };
  QVERIFY(platform::WaitUntil([&] { return ticks >= 3; }, 10000));
  // After three more ticks the bar has neither moved past nor wrapped below its maximum.
  QCOMPARE(check->ProgressBar1->value(), 1500);
  QCOMPARE(check->ProgressBar1->maximum(), 1500);
}

// The update-check page closed at each point where it waits: before its query
// leaves, and with the query in flight, whose answer then reaches a page that
// is closed but not yet gone (as while a message box of its holds it). It
// never moves on.
void UpdatePagesTest::checkPageClosedWhileItWaits_data() {
  QTest::addColumn<bool>("queryInFlight");
  QTest::newRow("before the query leaves") << false;
  QTest::newRow("with the query in flight") << true;
}

// The server delays its answer by one second. Without queryInFlight, the query timer keeps its own
// period, so Close comes before the query leaves. With it, the test waits until the client is busy
// and holds the page's life scope, so the answer reaches a closed page that still exists.
void UpdatePagesTest::checkPageClosedWhileItWaits() {
  QFETCH(bool, queryInFlight);
  PagesFixture fixture;
  QTemporaryDir dir;
  LocalServer server({"--delay", "ReturnUpdateInformation=1", "--update",
                      WriteFile(dir, "update.json", UpdateJson("10.3", "", false))});
  QVERIFY(server.IsRunning());
  fixture.Server.Url = server.Address() + "/RPC2";
  auto* below = new HelperWindowFWS();
  below->Show(true);
  QPointer<CheckForUpdateFWS> page = new CheckForUpdateFWS();
  if (queryInFlight) page->tmrCheckForUpdate.SetPeriod(0);
  page->Show(true);
  std::optional<platform::CancellationScope> holding;
  if (queryInFlight) {
    QVERIFY(platform::WaitUntil([&] { return page->FWUpdate.IsBusy(); }, 30000));
    // Holding the scope keeps the closed page alive until reset, which is checked below by page
    // still being non-null.
    holding.emplace(page->Life());
  }
  page->Close();
  // Close must stop all three timers at once, whichever one was running.
  QCOMPARE(page->tmrCheckForUpdate.Mode(), int(Timer::ModeOff));
  QCOMPARE(page->tmrProgressBar.Mode(), int(Timer::ModeOff));
  QCOMPARE(page->tmrAnswerDeadline.Mode(), int(Timer::ModeOff));
  if (queryInFlight) {
    QVERIFY(platform::WaitUntil([&] { return !page->FWUpdate.IsBusy(); }, 30000));
    QVERIFY(page);
    holding.reset();
  }
  // Polls until the page deletes itself once nothing holds it. Afterwards the helper page must be
  // back on top, alone, with no main window opened and no message box shown.
  QTRY_VERIFY(page.isNull());
  QCOMPARE(fixture.App().MainWindowOpenings, 0);
  QCOMPARE(MainWindowFWS::Instance().TopPage(), below);
  QCOMPARE(MainWindowFWS::Instance().PageCount(), 1);
  QVERIFY(fixture.App().MessageBoxes.isEmpty());
}

// Each page closed at every point where its work waits: the update check at
// its query's timer and at each tick of its bar while the answer is held back
// (the answer then reaches a page that is closed or gone); the offer waits for
// nothing but the user, so it is closed only as soon as it is shown.
void UpdatePagesTest::closedAtEveryWaitPoint_data() {
  // fewestPoints is the least number of wait points the run must report. The offer waits on
  // nothing, so 0 is enough for it.
  QTest::addColumn<QString>("page");
  QTest::addColumn<QByteArray>("update");
  QTest::addColumn<int>("fewestPoints");
  // The query's timer, then the bar's ticks until the answer comes a second later.
  QTest::newRow("update check, an offer on its way") << "check" << UpdateJson("10.3", "", false) << 2;
  QTest::newRow("update check, no offer on its way") << "check" << UpdateJson("", "", false) << 2;
  QTest::newRow("offer") << "offer" << QByteArray() << 0;
}

void UpdatePagesTest::closedAtEveryWaitPoint() {
  QFETCH(QString, page);
  QFETCH(QByteArray, update);
  QFETCH(int, fewestPoints);
  QTemporaryDir dir;
  std::optional<LocalServer> server;
  // Only the check page needs a server, again answering after one second.
  if (page == "check") {
    server.emplace(QStringList{"--delay", "ReturnUpdateInformation=1", "--update",
                               WriteFile(dir, "update.json", update)});
    QVERIFY(server->IsRunning());
  }
  const int points = CloseAtEveryWaitPoint([&](int n, bool& closed) {
    if (page == "check")
      CloseCheckPageAt(n, *server, closed);
    else
      CloseOfferPageAt(n, closed);
  });
  // Prints the count found when it falls short.
  QVERIFY2(points >= fewestPoints, qPrintable(QString::number(points)));
}

// Each attempt gets a fresh fixture that keeps its log. The page is closed at wait point n among
// the five watched callbacks, and the predicate treats a deleted or finished page as the end. Any
// write to the progress bar after Close is counted for CheckClosedQuietly.
void UpdatePagesTest::CloseCheckPageAt(int n, const LocalServer& server, bool& closed) {
  PagesFixture fixture;
  fixture.KeepLog();
  fixture.Server.Url = server.Address() + "/RPC2";
  auto* below = new HelperWindowFWS();
  below->Show(true);
  QPointer<CheckForUpdateFWS> page = new CheckForUpdateFWS();
  page->tmrCheckForUpdate.SetPeriod(0);
  // Tests the pointer before IsDone, because the page may already be deleted when the predicate
  // runs.
  WaitPoints at(page, n, [&] { return !page || page->IsDone(); });
  at.Watch(page->tmrCheckForUpdate.OnAction);
  at.Watch(page->tmrProgressBar.OnAction);
  at.Watch(page->tmrAnswerDeadline.OnAction);
  at.Watch(page->FWUpdate.OnReturnUpdateInformation);
  at.Watch(page->FWUpdate.OnError);
  int writes = 0;
  CountWritesAfterClose(page, page->ProgressBar1, writes);
  page->Show(true);
  at.Start();
  QVERIFY(QTest::qWaitFor([&] { return at.Closed() || page->IsDone(); }, 30000));
  closed = at.Closed();
  if (closed) CheckClosedQuietly(fixture, page.data(), below, writes);
}

// The offer has no callbacks to watch, so Start either closes it right away or not at all. closed
// is therefore read without waiting, and no bar writes can follow.
void UpdatePagesTest::CloseOfferPageAt(int n, bool& closed) {
  PagesFixture fixture;
  fixture.KeepLog();
  auto* below = new HelperWindowFWS();
  below->Show(true);
  QPointer<HelperWindowFWS> page =
      new UpdateAvailiableWindowFWS(true, "10.3", "notes", "https://127.0.0.1:1/a.deb", false);
  WaitPoints at(page, n, [] { return true; });
  page->Show(true);
  at.Start();
  closed = at.Closed();
  if (closed) CheckClosedQuietly(fixture, page, below, 0);
}

// The query timer is off, so the check page only animates. It is captured once its bar reaches 500
// and its picture has loaded, then the offer page is pushed and captured the same way.
void UpdatePagesTest::screenshots() {
  PagesFixture fixture;
  auto* check = new CheckForUpdateFWS();
  check->tmrCheckForUpdate.SetMode(Timer::ModeOff);
  check->Show(true);
  QVERIFY(platform::WaitUntil([&] { return check->ProgressBar1->value() >= 500; }, 10000));
  QVERIFY(!check->Canvas2->pixmap().isNull());
  QVERIFY(SaveScreenshot(&MainWindowFWS::Instance(), "update_check"));

  auto* offer = new UpdateAvailiableWindowFWS(true, "10.3", "Faster copies.\nFewer crashes.",
                                              "https://updates.example.com/Snapwick-10.3.deb", false);
  offer->Show(true);
  QVERIFY(!offer->Canvas2->pixmap().isNull());
  QVERIFY(SaveScreenshot(&MainWindowFWS::Instance(), "update_offer"));
}

QTEST_MAIN(UpdatePagesTest)
#include "tst_update_pages.moc"
