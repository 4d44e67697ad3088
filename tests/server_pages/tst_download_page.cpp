// The installer download page against the local server of tools/xmlrpc_server
// serving files over HTTPS on 127.0.0.1 with a test CA: what is written to
// "Updates", what is handed to the opener, and what is refused.
#include "CheckForUpdateFWS.h"
#include "Cooperative.h"
#include "DownloadUpdateWindowFWS.h"
#include "LocalServer.h"
#include "PagesFixture.h"
#include "PushButtonCrossPlatform.h"
#include "UpdateAvailiableWindowFWS.h"
#include "WaitPoints.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

namespace {

// The whole text is compared, so the address in it must stay the one PagesApp gives through
// SetCompanyEmail; every refused or failed download in these tests ends with this box.
const QString kErrorBox =
    QStringLiteral("Error downloading update.  Please try again or contact support@example.com");
// The box of a successful download, shown before the saved file goes to the opener and Quit is
// called.
const QString kCloseBox = QStringLiteral(
    "Snapwick will now close and the installer for the new version will be automatically launched.");

// Bytes that follow from `size` alone, so download_data can work out the same digest again without
// reading the served file: byte i is the low eight bits of i*7919 + i/251, e.g. i=1 gives 7919 &
// 0xff = 239, and i=0 gives 0.
QByteArray InstallerBytes(int size) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i)
    bytes[i] =
        static_cast<char>((static_cast<unsigned>(i) * 7919u + static_cast<unsigned>(i) / 251u) & 0xffu);
  return bytes;
}

// A missing or unreadable file gives an empty array, so a comparison with the installer fails
// instead of stopping the test.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test function builds its own PagesFixture; the only things kept across functions are the
// test certificates, the installer written into _dir and the HTTPS server that serves it.
class DownloadPageTest : public QObject {
  Q_OBJECT

  QTemporaryDir _dir;
  std::unique_ptr<TestCertificates> _certificates;
  // Serves the routes set up in initTestCase for the whole run and is stopped in cleanupTestCase.
  std::unique_ptr<LocalServer> _https;
  QByteArray _installer;
  QString _sha256;

private slots:
  // QtTest runs these slots in the order they are declared, initTestCase first and cleanupTestCase
  // last, and feeds each one the rows of the `_data` slot with the same name.
  void initTestCase();
  void cleanupTestCase() { _https.reset(); }
  void download_data();
  void download();
  void cancelLeavesNoFile();
  void closedWhileItWaits_data();
  void closedWhileItWaits();
  void closedAtEveryWaitPoint_data();
  void closedAtEveryWaitPoint();
  void replacedFileHasNoExecuteBit();
  void linkInPlaceOfUpdatesIsRefused();
  void offerFromTheServer_data();
  void fileNameOfAddress_data();
  void fileNameOfAddress();
  void offerFromTheServer();

private:
  // Puts the live server address in place of "{server}" (on a copy, as `url` is const) and pushes
  // the page onto the main window, where later checks find it as TopPage.
  DownloadUpdateWindowFWS* PushPage(const QString& url, const QString& sha256 = {}) {
    auto* page =
        new DownloadUpdateWindowFWS(QString(url).replace("{server}", _https->Address()), false, sha256);
    // Period 0 lets the timer that starts the download act at once; closedWhileItWaits keeps the
    // page's own period for its "before the download starts" row so the page can be closed first.
    page->Timer1.SetPeriod(0);
    page->Show(true);
    return page;
  }
  // One run of the loop in CloseAtEveryWaitPoint, closing the page at wait point `n`.
  void CloseAt(int n, const QString& url, bool& closed);
};

void DownloadPageTest::initTestCase() {
  // The certificates must be valid before the server starts, as the server is given their cert and
  // key files.
  _certificates = std::make_unique<TestCertificates>();
  QVERIFY(_certificates->IsValid());
  _installer = InstallerBytes(300 * 1024);
  _sha256 = QString::fromLatin1(QCryptographicHash::hash(_installer, QCryptographicHash::Sha256).toHex());
  QFile file(_dir.filePath("installer.deb"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  // write returns the number of bytes written, so the whole installer is on disk before the server
  // serves it.
  QCOMPARE(file.write(_installer), qint64(_installer.size()));
  file.close();
  const QString served = file.fileName();
  // One route per case of download_data: the file itself, a copy that stalls partway, a redirect
  // to the file, a redirect to itself, one to another host, one to plain http, a 302 with no
  // Location, and a 404.
  _https = std::make_unique<LocalServer>(
      QStringList{"--cert",     _certificates->CertFile(),
                  "--key",      _certificates->KeyFile(),
                  "--file",     "/files/Snapwick-10.3.deb=" + served,
                  "--file",     "/files/slow.deb=" + served,
                  "--stall",    "/files/slow.deb=30",
                  "--redirect", "/moved/Snapwick-10.3.deb=302:/files/Snapwick-10.3.deb",
                  "--redirect", "/loop=302:/loop",
                  "--redirect", "/away/Snapwick-10.3.deb=302:{localhost}/files/Snapwick-10.3.deb",
                  "--redirect", "/down/x.deb=302:http://127.0.0.1:9/files/x.deb",
                  "--redirect", "/nowhere=302:",
                  "--status",   "/files/missing.deb=404"});
  // Without a running server every later test would only see connection errors.
  QVERIFY(_https->IsRunning());
}

void DownloadPageTest::download_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<QString>("sha256");
  QTest::addColumn<bool>("trusted");
  QTest::addColumn<QString>("savedAs"); // empty: refused

  // The digest of the same 300 KiB in capitals, so the page must compare hex digits without regard
  // to case.
  const QString upper = QString::fromLatin1(
      QCryptographicHash::hash(InstallerBytes(300 * 1024), QCryptographicHash::Sha256).toHex().toUpper());
  QTest::newRow("200") << "{server}/files/Snapwick-10.3.deb"
                       << "" << true << "Snapwick-10.3.deb";
  QTest::newRow("200, matching digest in capitals")
      << "{server}/files/Snapwick-10.3.deb" << upper << true << "Snapwick-10.3.deb";
  QTest::newRow("302 then 200") << "{server}/moved/Snapwick-10.3.deb"
                                << "" << true << "Snapwick-10.3.deb";
  // Unlike a server call, a download carries nothing of the user's and may move to another HTTPS host.
  QTest::newRow("302 to another https host") << "{server}/away/Snapwick-10.3.deb"
                                             << "" << true << "Snapwick-10.3.deb";
  // Sixty-four zeros are a well-formed SHA-256 in hex that matches nothing served, so only the
  // comparison itself can refuse the file.
  QTest::newRow("digest mismatch") << "{server}/files/Snapwick-10.3.deb" << QString(64, u'0') << true << "";
  QTest::newRow("404") << "{server}/files/missing.deb"
                       << "" << true << "";
  QTest::newRow("final 302 without Location") << "{server}/nowhere"
                                              << "" << true << "";
  QTest::newRow("redirect loop") << "{server}/loop"
                                 << "" << true << "";
  QTest::newRow("redirect to http") << "{server}/down/x.deb"
                                    << "" << true << "";
  // With the CA setting empty the test CA is not trusted and the TLS handshake must fail.
  QTest::newRow("certificate not trusted") << "{server}/files/Snapwick-10.3.deb"
                                           << "" << false << "";
  // An address that is not HTTPS is refused from the start, just as a redirect to http is.
  QTest::newRow("http") << "http://127.0.0.1:9/files/Snapwick-10.3.deb"
                        << "" << true << "";
  QTest::newRow("file") << "file:///etc/hostname"
                        << "" << true << "";
  // Both of these give no file name, as the rows of fileNameOfAddress_data show, so nothing may be
  // written.
  QTest::newRow("name empty") << "{server}/files/"
                              << "" << true << "";
  QTest::newRow("name ..") << "{server}/files/.."
                           << "" << true << "";
}

void DownloadPageTest::download() {
  QFETCH(QString, url);
  QFETCH(QString, sha256);
  QFETCH(bool, trusted);
  QFETCH(QString, savedAs);

  PagesFixture fixture;
  // Set for each row, as the fixture gives every run a fresh settings file.
  Settings::SetValue("Server/CaCertificates", trusted ? _certificates->CaFile() : QString());
  PagesApp& app = fixture.App();
  DownloadUpdateWindowFWS* page = PushPage(url, sha256);
  // A download ends with exactly one box, either kErrorBox or kCloseBox, and which one it is
  // decides the branch below.
  QVERIFY(platform::WaitUntil([&] { return !app.MessageBoxes.isEmpty(); }, 30000));
  QCOMPARE(app.MessageBoxes.size(), 1);

  // Refused: the page keeps its error and stays on top, nothing is opened or left in "Updates",
  // and the application neither quits nor loses its close-time feedback.
  if (savedAs.isEmpty()) {
    QCOMPARE(app.MessageBoxes.first(), kErrorBox);
    QVERIFY(!page->LastError().isEmpty());
    QVERIFY(fixture.Opened.isEmpty());
    QCOMPARE(app.Quits, 0);
    QVERIFY(app.FeedbackShowAtClose);
    QCOMPARE(fixture.UpdatesEntries(), QStringList());
    QCOMPARE(MainWindowFWS::Instance().TopPage(), page);
    return;
  }
  // Accepted: the file lies alone in "Updates" with the served bytes and no execute bit, its local
  // URL goes to the opener, Quit runs once, close-time feedback is turned off and the bar is full.
  QCOMPARE(app.MessageBoxes.first(), kCloseBox);
  const QString path = fixture.UpdatesFolder() + u'/' + savedAs;
  QCOMPARE(fixture.UpdatesEntries(), QStringList{savedAs});
  QVERIFY(ReadAll(path) == _installer);
  QCOMPARE(fixture.Opened, QList<QUrl>{QUrl::fromLocalFile(path)});
  QCOMPARE(app.Quits, 1);
  QVERIFY(!app.FeedbackShowAtClose);
  QCOMPARE(page->ProgressBar1->value(), page->ProgressBar1->maximum());
  QVERIFY(
      !(QFile::permissions(path) & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther)));
}

void DownloadPageTest::cancelLeavesNoFile() {
  PagesFixture fixture;
  Settings::SetValue("Server/CaCertificates", _certificates->CaFile());
  // slow.deb is the route given --stall, so the transfer is still open when the button is clicked.
  DownloadUpdateWindowFWS* page = PushPage("{server}/files/slow.deb");
  // Half of the file arrives, then the server pauses.
  QVERIFY(platform::WaitUntil([&] { return page->ProgressBar1->value() > 0; }, 30000));
  // Confirms the click below lands on a download still under way, not on one already over.
  QVERIFY(page->DownloadSocket.IsBusy());
  QTest::mouseClick(page->PushButton1, Qt::LeftButton);

  QCOMPARE(page->StaticText1->text(), QString("Update Stopped"));
  QVERIFY(!page->DownloadSocket.IsBusy());
  // Stopping partway must leave no partial file behind and no message box.
  QCOMPARE(fixture.UpdatesEntries(), QStringList());
  QVERIFY(fixture.App().MessageBoxes.isEmpty());
  QVERIFY(fixture.Opened.isEmpty());
  QCOMPARE(fixture.App().Quits, 0);
  QVERIFY(page->btnBack->isVisible());
}

// The download page closed at each point where it waits: before its timer
// starts the download, with the download under way, and while its error
// message is up. It goes only once nothing of it runs, leaves no file and
// says nothing more.
void DownloadPageTest::closedWhileItWaits_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<QString>("at");
  QTest::newRow("before the download starts") << "{server}/files/Snapwick-10.3.deb"
                                              << "timer";
  QTest::newRow("with the download under way") << "{server}/files/slow.deb"
                                               << "download";
  QTest::newRow("while its error message is up") << "{server}/files/missing.deb"
                                                 << "message";
}

void DownloadPageTest::closedWhileItWaits() {
  QFETCH(QString, url);
  QFETCH(QString, at);
  PagesFixture fixture;
  Settings::SetValue("Server/CaCertificates", _certificates->CaFile());
  // A page below the download page, so the checks can see which page is on top once the download
  // page is gone.
  auto* below = new HelperWindowFWS();
  below->Show(true);
  QPointer<DownloadUpdateWindowFWS> page =
      new DownloadUpdateWindowFWS(url.replace("{server}", _https->Address()), false);
  // Only the "timer" row keeps the page's own period, so that its Close comes before the first
  // tick.
  if (at != "timer") page->Timer1.SetPeriod(0);
  bool aliveWhileTheBoxWasUp = false;
  // Runs inside the page's own message call: the page is closed and pending deletions are flushed
  // there, yet it must still exist, since its code is still on the stack.
  fixture.App().WhileTheBoxIsUp = [&] {
    page->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    aliveWhileTheBoxWasUp = !page.isNull();
  };
  page->Show(true);
  if (at == "download") QVERIFY(platform::WaitUntil([&] { return page->ProgressBar1->value() > 0; }, 30000));
  if (at == "message") {
    QVERIFY(platform::WaitUntil([&] { return !fixture.App().MessageBoxes.isEmpty(); }, 30000));
    QVERIFY(aliveWhileTheBoxWasUp);
  } else {
    page->Close();
    // Closing the page has to stop its timer, so no later tick can start or continue the work.
    QCOMPARE(page->Timer1.Mode(), int(Timer::ModeOff));
  }
  // The page goes only once the event loop deletes it later, hence QTRY rather than a single
  // check.
  QTRY_VERIFY(page.isNull());
  QCOMPARE(fixture.App().MessageBoxes.size(), at == "message" ? 1 : 0);
  QCOMPARE(fixture.UpdatesEntries(), QStringList());
  QVERIFY(fixture.Opened.isEmpty());
  QCOMPARE(fixture.App().Quits, 0);
  QCOMPARE(MainWindowFWS::Instance().TopPage(), below);
}

// The download page closed at every point where its work waits: its timer,
// each piece of the file that arrives, and the answer of a server that has no
// such file. What is under way then ends with the page and leaves no file.
void DownloadPageTest::closedAtEveryWaitPoint_data() {
  QTest::addColumn<QString>("url");
  // The least number of points CloseAtEveryWaitPoint must find for the row.
  QTest::addColumn<int>("fewestPoints");
  // The timer, then at least one piece of the file.
  QTest::newRow("the file arrives") << "{server}/files/Snapwick-10.3.deb" << 2;
  // Here the timer is the only counted point: the answer's handler shows the box, the predicate
  // given to WaitPoints then holds, and that handler is not counted, so run n=2 ends unclosed and
  // the count is 1.
  QTest::newRow("the server has no such file") << "{server}/files/missing.deb" << 1;
}

void DownloadPageTest::closedAtEveryWaitPoint() {
  QFETCH(QString, url);
  QFETCH(int, fewestPoints);
  // Returns -1 once a run failed, which the check below also rejects.
  const int points = CloseAtEveryWaitPoint([&](int n, bool& closed) { CloseAt(n, url, closed); });
  QVERIFY2(points >= fewestPoints, qPrintable(QString::number(points)));
}

void DownloadPageTest::CloseAt(int n, const QString& url, bool& closed) {
  PagesFixture fixture;
  // The log must stay empty: CheckClosedQuietly compares LogText with an empty string.
  fixture.KeepLog();
  Settings::SetValue("Server/CaCertificates", _certificates->CaFile());
  auto* below = new HelperWindowFWS();
  below->Show(true);
  QPointer<DownloadUpdateWindowFWS> page =
      new DownloadUpdateWindowFWS(QString(url).replace("{server}", _https->Address()), false);
  page->Timer1.SetPeriod(0);
  PagesApp& app = fixture.App();
  // The download ends with a message either way.
  WaitPoints at(page, n, [&] { return !app.MessageBoxes.isEmpty(); });
  // All four handlers are wrapped before Show, so the first timer tick already counts as a point.
  at.Watch(page->Timer1.OnAction);
  at.Watch(page->DownloadSocket.OnReceiveProgress);
  at.Watch(page->DownloadSocket.OnDownloadComplete);
  at.Watch(page->DownloadSocket.OnError);
  int writes = 0;
  // Any value the page writes to its bar while closing counts as a write, and CheckClosedQuietly
  // requires none.
  CountWritesAfterClose(page, page->ProgressBar1, writes);
  page->Show(true);
  // Closes the page right away only in run n=0.
  at.Start();
  QVERIFY(QTest::qWaitFor([&] { return at.Closed() || !app.MessageBoxes.isEmpty(); }, 30000));
  // False means the work ended with its box before point n, which stops the loop in
  // CloseAtEveryWaitPoint.
  closed = at.Closed();
  if (closed) CheckClosedQuietly(fixture, page.data(), below, writes);
}

// A file left executable by someone else loses the bit when the download replaces it.
void DownloadPageTest::replacedFileHasNoExecuteBit() {
  PagesFixture fixture;
  Settings::SetValue("Server/CaCertificates", _certificates->CaFile());
  QVERIFY(QDir().mkpath(fixture.UpdatesFolder()));
  const QString path = fixture.UpdatesFolder() + "/Snapwick-10.3.deb";
  QFile old(path);
  QVERIFY(old.open(QIODevice::WriteOnly));
  old.write("#!/bin/sh\necho old\n");
  old.close();
  // Execute bits for owner, group and others on the old file, so the check below shows the
  // download cleared them.
  QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ExeGroup | QFile::ExeOther | QFile::ReadGroup |
                                          QFile::ReadOther));

  PushPage("{server}/files/Snapwick-10.3.deb");
  QVERIFY(platform::WaitUntil([&] { return !fixture.App().MessageBoxes.isEmpty(); }, 30000));
  QCOMPARE(fixture.App().MessageBoxes.first(), kCloseBox);
  QVERIFY(ReadAll(path) == _installer);
  QVERIFY(
      !(QFile::permissions(path) & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther)));
  // Only one entry: the old file is replaced and no other file is left beside it.
  QCOMPARE(fixture.UpdatesEntries(), QStringList{"Snapwick-10.3.deb"});
}

// "Updates" replaced by a link to another folder: the installer goes nowhere,
// and the user is told.
void DownloadPageTest::linkInPlaceOfUpdatesIsRefused() {
  PagesFixture fixture;
  Settings::SetValue("Server/CaCertificates", _certificates->CaFile());
  QTemporaryDir elsewhere;
  // Only the parent folder is made, so that the link itself can take the place of "Updates".
  QVERIFY(QDir().mkpath(QFileInfo(fixture.UpdatesFolder()).path()));
  QVERIFY(QFile::link(elsewhere.path(), fixture.UpdatesFolder()));
  DownloadUpdateWindowFWS* page = PushPage("{server}/files/Snapwick-10.3.deb");
  QVERIFY(platform::WaitUntil([&] { return !fixture.App().MessageBoxes.isEmpty(); }, 30000));
  QCOMPARE(fixture.App().MessageBoxes.first(), kErrorBox);
  QVERIFY2(page->LastError().contains("Updates"), qPrintable(page->LastError()));
  // Nothing, hidden files included, may reach the folder the link points to.
  QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList());
  QVERIFY(fixture.Opened.isEmpty());
}

void DownloadPageTest::offerFromTheServer_data() {
  // An empty digest leaves FreeDownloadSha256 out of the offer below.
  QTest::addColumn<QString>("digest"); // empty: the one the server works out
  QTest::addColumn<bool>("accepted");
  QTest::newRow("digest of the served file") << "" << true;
  QTest::newRow("digest of another file") << QString(64, u'a') << false;
}

// The whole road over HTTPS: the query, the offer with its digest, the download.
void DownloadPageTest::offerFromTheServer() {
  QFETCH(QString, digest);
  QFETCH(bool, accepted);
  PagesFixture fixture;
  Settings::SetValue("Server/CaCertificates", _certificates->CaFile());
  QJsonObject update{{"FreeVersion", "10.3"}, {"FreeDownloadUrl", "{server}/files/Snapwick-10.3.deb"}};
  if (!digest.isEmpty()) update["FreeDownloadSha256"] = digest;
  QFile json(_dir.filePath("update.json"));
  QVERIFY(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
  json.write(QJsonDocument(update).toJson());
  json.close();
  // A server of its own for this test, answering the update query with update.json and serving the
  // same installer.
  LocalServer server({"--cert", _certificates->CertFile(), "--key", _certificates->KeyFile(), "--update",
                      json.fileName(), "--file",
                      "/files/Snapwick-10.3.deb=" + _dir.filePath("installer.deb")});
  QVERIFY(server.IsRunning());
  // Points the update query at this server's RPC address instead of the shared one.
  fixture.Server.Url = server.Address() + "/RPC2";

  auto* check = new CheckForUpdateFWS();
  check->tmrCheckForUpdate.SetPeriod(0);
  check->Show(true);
  // The check page has to finish before the offer it pushed can be taken from the top of the main
  // window.
  QVERIFY(platform::WaitUntil([&] { return check->IsDone(); }, 30000));
  auto* offer = qobject_cast<UpdateAvailiableWindowFWS*>(MainWindowFWS::Instance().TopPage());
  QVERIFY(offer);
  // Clicking Download on the offer starts the download with the offered address and digest.
  QTest::mouseClick(offer->btnDownload, Qt::LeftButton);
  QVERIFY(platform::WaitUntil([&] { return !fixture.App().MessageBoxes.isEmpty(); }, 30000));
  // The digest from the offer decides the outcome, just as the sha256 column does in
  // download_data.
  QCOMPARE(fixture.App().MessageBoxes.first(), accepted ? kCloseBox : kErrorBox);
  QCOMPARE(fixture.Opened.size(), accepted ? 1 : 0);
  QCOMPARE(fixture.App().Quits, accepted ? 1 : 0);
  QCOMPARE(fixture.UpdatesEntries(), accepted ? QStringList{"Snapwick-10.3.deb"} : QStringList());
}

// The name is the text after the last slash, taken as it is with escapes and query; an address
// with no slash is the whole name, and an empty name, "." or ".." all give an empty one.
void DownloadPageTest::fileNameOfAddress_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<QString>("name");
  QTest::newRow("plain") << "https://h.example/a/Snapwick-10.3.deb"
                         << "Snapwick-10.3.deb";
  QTest::newRow("escapes and query kept") << "https://h.example/a/b%20c.deb?x=1&y=2"
                                          << "b%20c.deb?x=1&y=2";
  QTest::newRow("no slash") << "Snapwick.deb"
                            << "Snapwick.deb";
  QTest::newRow("trailing slash") << "https://h.example/a/"
                                  << "";
  QTest::newRow("dot") << "https://h.example/a/."
                       << "";
  QTest::newRow("dot dot") << "https://h.example/a/.."
                           << "";
}

void DownloadPageTest::fileNameOfAddress() {
  QFETCH(QString, url);
  QFETCH(QString, name);
  QCOMPARE(InstallerDownload::FileNameOf(url), name);
}

QTEST_MAIN(DownloadPageTest)
#include "tst_download_page.moc"
