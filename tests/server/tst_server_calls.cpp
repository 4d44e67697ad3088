// The framework's calls against a real peer: the local server of
// tools/xmlrpc_server (Python's xmlrpc.server) on 127.0.0.1, over HTTP and HTTPS.
#include "AppServices.h"
#include "Cooperative.h"
#include "FenwoldLogger.h"
#include "LocalServer.h"
#include "OsRelease.h"
#include "RedirectRule.h"
#include "Settings.h"
#include "SystemServerSettings.h"
#include "TestServerSettings.h"
#include "Thread.h"
#include "UncaughtExceptions.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// A non-200 answer is reported with this text followed by the HTTP status, for example ending in
// 404 for /nope.
const QString kHttpError = QStringLiteral("Connection did not complete due to HTTP error #");

// Lets a test switch server logging off and on, as loggingOffSendsNothing does.
class SwitchableApp : public StandInApp {
public:
  using StandInApp::StandInApp;
  bool LoggingOn = true;
  bool ServerLoggingOnFWS() const override { return LoggingOn; }
};

struct ErrorEvent {
  QString Method;
  int Number = 0;
  QString Text;
};

// A logger whose events the test can count.
struct WatchedLogger {
  // Errors collects each OnError call and Answers counts each OnLogMessage. Waiting calls in these
  // tests leave Answers at 0.
  FenwoldLogger Logger;
  QList<ErrorEvent> Errors;
  int Answers = 0;

  WatchedLogger() {
    Logger.OnError = [this](const QString& m, int n, const QString& t) { Errors << ErrorEvent{m, n, t}; };
    Logger.OnLogMessage = [this] { ++Answers; };
  }
  // Both waits give up after 15000 ms and return whether the condition held, so a missing answer
  // fails the QVERIFY instead of hanging.
  bool WaitForAnswers(int count) {
    return platform::WaitUntil([&] { return Answers >= count; }, 15000);
  }
  bool WaitForError() {
    return platform::WaitUntil([&] { return !Errors.isEmpty(); }, 15000);
  }
};

// Subjects of the LogMessage posts since the last Mark, in order. The subject is the fifth
// parameter, as in computerInformationGoesFirst, where index 4 holds "StartBasicCopyToHardDrive".
QStringList Subjects(const LocalServer& server) {
  QStringList subjects;
  for (const QJsonObject& call : server.Recorded())
    if (call["method"].toString() == QLatin1String("LogMessage"))
      subjects << call["params"].toArray().at(4).toString();
  return subjects;
}

} // namespace

class ServerCallsTest : public QObject {
  Q_OBJECT

  QTemporaryDir _dir;
  std::unique_ptr<SwitchableApp> _app;
  std::unique_ptr<TestServerSettings> _settings;
  std::unique_ptr<TestCertificates> _certificates;
  // Started once: starting Python is the slow part of these tests.
  std::unique_ptr<LocalServer> _http;
  // Each server records to its own folder, so posts are counted per server. init marks all three
  // so that each test sees only its own posts.
  std::unique_ptr<LocalServer> _https;
  // Plain HTTP, redirecting to the HTTPS server.
  std::unique_ptr<LocalServer> _switching;
  // Counted by the handler set in initTestCase, and required to be 0 after every test.
  int _uncaught = 0;

  // An empty path means no extra CA, so the test certificate is not accepted.
  void UseCa(bool trusted) {
    Settings::SetValue(QStringLiteral("Server/CaCertificates"),
                       trusted ? _certificates->CaFile() : QString());
  }
  QStringList HttpsOptions() const {
    return {QStringLiteral("--cert"), _certificates->CertFile(), QStringLiteral("--key"),
            _certificates->KeyFile()};
  }

private slots:
  void initTestCase() {
    QVERIFY(_dir.isValid());
    Settings::SetFilePath(_dir.filePath(QStringLiteral("Snapwick.ini")));
    // The certificates come first because the HTTPS server is started with their files.
    _certificates = std::make_unique<TestCertificates>();
    QVERIFY2(_certificates->IsValid(), "openssl could not make the test certificates");
    // A fixed reply that the server sends back for /nil: a response whose only value is nil.
    QFile nil(_dir.filePath(QStringLiteral("nil.xml")));
    QVERIFY(nil.open(QIODevice::WriteOnly));
    nil.write("<?xml "
              "version='1.0'?><methodResponse><params><param><value><nil/></value></param></params></"
              "methodResponse>");
    nil.close();
    // Each option ties a path to a behaviour that the failures table checks. For example, /fault
    // answers with fault 42 "Go away" and /loop redirects to itself.
    _http = std::make_unique<LocalServer>(QStringList{"--status",   "/s201=201",
                                                      "--fault",    "/fault=42:Go away",
                                                      "--fault",    "/emptyfault=7:",
                                                      "--fault",    "/refuse=3:no",
                                                      "--raw",      "/nil=" + nil.fileName(),
                                                      "--redirect", "/loop=302:/loop",
                                                      "--redirect", "/gone=301:",
                                                      "--redirect", "/old=302:RPC2",
                                                      "--redirect", "/absolute=302:{server}/RPC2",
                                                      "--redirect", "/tolocalhost=302:{localhost}/RPC2",
                                                      "--delay",    "/slow=86400"});
    QVERIFY(_http->IsRunning());
    _https = std::make_unique<LocalServer>(
        HttpsOptions() + QStringList{"--redirect", "/down=302:" + _http->Address() + "/RPC2", "--redirect",
                                     "/tolocalhost=302:{localhost}/RPC2"});
    QVERIFY(_https->IsRunning());
    const QString httpsPort = QString::number(_https->Port());
    // Started last because its redirects name the HTTPS server's port.
    _switching = std::make_unique<LocalServer>(
        QStringList{"--redirect", "/up=302:https://127.0.0.1:" + httpsPort + "/RPC2", "--redirect",
                    "/otherport=302:http://127.0.0.1:" + httpsPort + "/RPC2"});
    QVERIFY(_switching->IsRunning());
    platform::SetUncaughtExceptionHandler([this](std::exception_ptr) { ++_uncaught; });
  }

  void init() {
    _app = std::make_unique<SwitchableApp>(FolderItem(_dir.path()));
    SetApp(_app.get());
    _settings = std::make_unique<TestServerSettings>();
    // Every test starts without the test CA; tests that need HTTPS call UseCa(true).
    UseCa(false);
    _uncaught = 0;
    _http->Mark();
    _https->Mark();
    _switching->Mark();
  }

  void cleanupTestCase() {
    _switching.reset();
    _https.reset();
    _http.reset();
  }

  // The settings are dropped before the application, and their destructor installs nullptr.
  void cleanup() {
    QCOMPARE(_uncaught, 0);
    _settings.reset();
    SetApp(nullptr);
    _app.reset();
  }

  void computerInformationGoesFirst_data() {
    QTest::addColumn<bool>("https");
    QTest::newRow("http") << false;
    QTest::newRow("https") << true;
  }
  // Created starts false, so CreateComputerInformation is posted ahead of the LogMessage, and only
  // then does Created become true.
  void computerInformationGoesFirst() {
    QFETCH(bool, https);
    LocalServer& server = https ? *_https : *_http;
    UseCa(https);
    _settings->Url = server.Address() + QStringLiteral("/RPC2");
    WatchedLogger watched;
    watched.Logger.LogMessage(QStringLiteral("StartBasicCopyToHardDrive"), QString());
    QVERIFY(watched.WaitForAnswers(1));

    const QList<QJsonObject> calls = server.Recorded();
    QCOMPARE(server.RecordedMethods(), (QStringList{"CreateComputerInformation", "LogMessage"}));
    // RAM goes as a float in units of 1048576 bytes: the 2147483648 + 524288 bytes of
    // TestServerSettings give 2048.5.
    QCOMPARE(calls[0]["types"].toArray().toVariantList(),
             (QVariantList{"str", "str", "str", "str", "str", "str", "int", "float"}));
    QCOMPARE(
        calls[0]["params"].toArray().toVariantList(),
        (QVariantList{"", "company-key-1", "MACHINE-HASH", "Mac", "12.4", "Test CPU @ 2.00GHz", 4, 2048.5}));
    // The LogMessage repeats the first three parameters of the computer information call, then
    // carries the subject and an empty text.
    QCOMPARE(calls[1]["params"].toArray().toVariantList(),
             (QVariantList{"", "company-key-1", "MACHINE-HASH", "ARNUK10.2.0.1", "StartBasicCopyToHardDrive",
                           ""}));
    QCOMPARE(calls[1]["content_type"].toString(), QStringLiteral("text/xml"));
    QVERIFY(calls[1]["user_agent"].toString().startsWith(
        QStringLiteral("Fenwold Software XML-RPC Client 2.0 (")));
    QVERIFY(_settings->Created);
    QVERIFY(watched.Errors.isEmpty());
  }

  // The machine's own facts: on a system whose os-release has no VERSION_ID the
  // version goes as empty text.
  void computerInformationWithoutSystemVersion() {
    // A private os-release file without VERSION_ID, read by the real system settings installed in
    // place of the test ones.
    QTemporaryDir dir;
    QFile osRelease(dir.filePath("os-release"));
    QVERIFY(osRelease.open(QIODevice::WriteOnly));
    osRelease.write("NAME=\"Arch Linux\"\nID=arch\nBUILD_ID=rolling\n");
    osRelease.close();
    OsRelease::SetFiles({osRelease.fileName()});
    // Dropping the test settings first lets their destructor install nullptr now, before the
    // system settings go in.
    _settings.reset();
    SystemServerSettings system;
    FrameworkServerSettings::Install(&system);
    Settings::SetValue(QStringLiteral("Server/Url"), _http->Address() + QStringLiteral("/RPC2"));
    WatchedLogger watched;
    watched.Logger.LogMessage(QStringLiteral("StartBasicCopyToHardDrive"), QString());
    const bool answered = watched.WaitForAnswers(1);
    // Global state is restored before QVERIFY, which returns on failure, so the local system
    // settings are never left installed after this function ends.
    FrameworkServerSettings::Install(nullptr);
    Settings::SetValue(QStringLiteral("Server/Url"), QString());
    OsRelease::SetFiles({});
    QVERIFY(answered);
    const QList<QJsonObject> calls = _http->Recorded();
    QCOMPARE(calls[0]["method"].toString(), QStringLiteral("CreateComputerInformation"));
    QCOMPARE(calls[0]["params"].toArray().at(3).toString(), QStringLiteral("Mac"));
    QCOMPARE(calls[0]["params"].toArray().at(4).toString(), QString());
  }

  // A waiting call goes out without CreateComputerInformation and leaves Created false. It fires
  // no OnLogMessage, so Answers stays 0.
  void waitingCallNeedsNoComputerInformation() {
    LocalServer& server = *_http;
    _settings->Url = server.Address();
    WatchedLogger watched;
    watched.Logger.LogMessageSynchronous(QStringLiteral("ProgramCloseFWS"), QString());
    QCOMPARE(server.RecordedMethods(), QStringList{"LogMessage"});
    QCOMPARE(Subjects(server), QStringList{"ProgramCloseFWS"});
    QVERIFY(!_settings->Created);
    QVERIFY(watched.Errors.isEmpty());
    QCOMPARE(watched.Answers, 0);
  }

  void waitingCallInsideAThread() {
    LocalServer& server = *_http;
    _settings->Url = server.Address();
    WatchedLogger watched;
    bool returned = false;
    Thread thread([&] {
      watched.Logger.LogMessageSynchronous(QStringLiteral("UnverifiedPhotoFormatsFWS"),
                                           QStringLiteral("1019"));
      returned = true;
    });
    thread.Run();
    // The thread sets the flag only after the waiting call has returned.
    QVERIFY(platform::WaitUntil([&] { return returned; }, 15000));
    QCOMPARE(Subjects(server), QStringList{"UnverifiedPhotoFormatsFWS"});
  }

  void failures_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("created");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("posts");
    // Per the rows, a non-200 status such as 404 or 201 gives 502 with kHttpError. A fault with
    // text gives its own number and text. An empty fault text, a nil value or a redirect without a
    // location give 500 with empty text.
    QTest::newRow("404") << "/nope" << true << "LogMessage" << 502 << kHttpError + "404" << 1;
    QTest::newRow("201") << "/s201" << true << "LogMessage" << 502 << kHttpError + "201" << 1;
    QTest::newRow("fault") << "/fault" << true << "LogMessage" << 42 << "Go away" << 1;
    QTest::newRow("fault with empty text") << "/emptyfault" << true << "LogMessage" << 500 << "" << 1;
    QTest::newRow("nil value") << "/nil" << true << "LogMessage" << 500 << "" << 1;
    // Six posts reach /loop before the client stops following and reports the 302.
    QTest::newRow("redirect loop stops") << "/loop" << true << "LogMessage" << 502 << kHttpError + "302" << 6;
    QTest::newRow("redirect without location") << "/gone" << true << "LogMessage" << 500 << "" << 1;
    // Created is false, so CreateComputerInformation goes first and draws fault 3. The held
    // LogMessage is never posted, hence one post.
    QTest::newRow("computer information refused drops the held call")
        << "/refuse" << false << "CreateComputerInformation" << 3 << "no" << 1;
  }
  void failures() {
    QFETCH(QString, path);
    QFETCH(bool, created);
    QFETCH(QString, method);
    QFETCH(int, number);
    QFETCH(QString, text);
    QFETCH(int, posts);
    LocalServer& server = *_http;
    _settings->Url = server.Address() + path;
    // With Created true in most rows, the failing LogMessage is the only post.
    _settings->Created = created;
    WatchedLogger watched;
    watched.Logger.LogMessage(QStringLiteral("Subject"), QStringLiteral("Text"));
    QVERIFY(watched.WaitForError());
    QCOMPARE(watched.Errors.size(), 1);
    QCOMPARE(watched.Errors[0].Method, method);
    QCOMPARE(watched.Errors[0].Number, number);
    QCOMPARE(watched.Errors[0].Text, text);
    QCOMPARE(watched.Answers, 0);
    // LastError keeps the number of the error just reported, and the logger is idle again
    // afterwards.
    QCOMPARE(watched.Logger.LastError(), number);
    QCOMPARE(server.Recorded().size(), posts);
    QVERIFY(!watched.Logger.IsBusy());
  }

  void relativeRedirectRepostsSameBody() {
    LocalServer& server = *_http;
    _settings->Url = server.Address() + QStringLiteral("/old");
    _settings->Created = true;
    WatchedLogger watched;
    watched.Logger.LogMessage(QStringLiteral("FinishedCopying"),
                              QStringLiteral("Copied 3 photos in 1 albums"));
    QVERIFY(watched.WaitForAnswers(1));
    const QList<QJsonObject> calls = server.Recorded();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0]["path"].toString(), QStringLiteral("/old"));
    // The relative location RPC2 resolves against /old to /RPC2, and the repeat carries the same
    // body and user agent.
    QCOMPARE(calls[1]["path"].toString(), QStringLiteral("/RPC2"));
    QCOMPARE(calls[1]["body_sha256"], calls[0]["body_sha256"]);
    QCOMPARE(calls[1]["user_agent"], calls[0]["user_agent"]);
  }

  // The rule itself, for what the peers above cannot show: default ports, the
  // case of host names, a Location that names only a host ("//host/x"), and
  // where a download, which carries nothing of the user's, may go besides.
  void redirectRule_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("location"); // resolved against `from`, as the client does
    QTest::addColumn<bool>("call");
    QTest::addColumn<bool>("download");
    // Per the rows, a call follows a redirect only to the same host, compared without case, on the
    // same or default port, or from http to https on that host at any port. A download may also go
    // to https on another host.
    QTest::newRow("relative path") << "http://server.test/RPC2"
                                   << "other" << true << true;
    QTest::newRow("the default port named") << "http://server.test/RPC2"
                                            << "http://server.test:80/x" << true << true;
    QTest::newRow("the https default port named") << "https://server.test:443/RPC2"
                                                  << "https://server.test/x" << true << true;
    QTest::newRow("host in capitals") << "http://server.test/RPC2"
                                      << "http://SERVER.Test/x" << true << true;
    QTest::newRow("http to https, same host") << "http://server.test/RPC2"
                                              << "https://server.test/x" << true << true;
    QTest::newRow("http to https, same host, own port") << "http://server.test:8080/RPC2"
                                                        << "https://server.test:8443/x" << true << true;
    QTest::newRow("another port") << "http://server.test/RPC2"
                                  << "http://server.test:8080/x" << false << false;
    QTest::newRow("another host by a host-only Location") << "http://server.test/RPC2"
                                                          << "//elsewhere.test/x" << false << false;
    QTest::newRow("a host that ends in the server's name") << "https://server.test/RPC2"
                                                           << "https://evilserver.test/x" << false << true;
    QTest::newRow("the server's name as user name")
        << "https://server.test/RPC2"
        << "https://server.test@elsewhere.test/x" << false << true;
    QTest::newRow("https to http, same host") << "https://server.test/RPC2"
                                              << "http://server.test/x" << false << false;
    QTest::newRow("http to https, another host") << "http://server.test/RPC2"
                                                 << "https://elsewhere.test/x" << false << true;
    QTest::newRow("http, another host") << "http://server.test/RPC2"
                                        << "http://elsewhere.test/x" << false << false;
    QTest::newRow("not the web") << "http://server.test/RPC2"
                                 << "ftp://server.test/x" << false << false;
    QTest::newRow("a local file") << "https://server.test/RPC2"
                                  << "file:///etc/passwd" << false << false;
  }
  void redirectRule() {
    QFETCH(QString, from);
    QFETCH(QString, location);
    QFETCH(bool, call);
    QFETCH(bool, download);
    const QUrl origin(from);
    const QUrl target = origin.resolved(QUrl(location));
    QCOMPARE(RedirectRule::StaysWithServer(origin, target), call);
    QCOMPARE(RedirectRule::DownloadMayFollow(origin, target), download);
  }

  // The body holds the company key and the machine identifier: a redirect is
  // followed to the configured server only ("localhost" and 127.0.0.1 are two
  // hosts to the client, though one peer answers both).
  void redirectStaysWithTheServer_data() {
    QTest::addColumn<QString>("server"); // where the call starts: http, https, switching
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("followed");
    QTest::addColumn<QList<int>>("posts"); // what http, https and switching received
    QTest::newRow("to the same server") << "http"
                                        << "/absolute" << true << QList<int>{2, 0, 0};
    QTest::newRow("to another host, same port") << "http"
                                                << "/tolocalhost" << false << QList<int>{1, 0, 0};
    QTest::newRow("https to another host") << "https"
                                           << "/tolocalhost" << false << QList<int>{0, 1, 0};
    // switching redirects /up to the HTTPS server on the same host, so each of the two records one
    // post.
    QTest::newRow("http to https on the same host") << "switching"
                                                    << "/up" << true << QList<int>{0, 1, 1};
    QTest::newRow("to another port") << "switching"
                                     << "/otherport" << false << QList<int>{0, 0, 1};
    QTest::newRow("https to http") << "https"
                                   << "/down" << false << QList<int>{0, 1, 0};
  }
  void redirectStaysWithTheServer() {
    QFETCH(QString, server);
    QFETCH(QString, path);
    QFETCH(bool, followed);
    QFETCH(QList<int>, posts);
    UseCa(true);
    // Any name but http or https selects the switching server.
    const LocalServer& start = server == "http" ? *_http : server == "https" ? *_https : *_switching;
    _settings->Url = start.Address() + path;
    _settings->Created = true;
    WatchedLogger watched;
    watched.Logger.LogMessage(QStringLiteral("Subject"), QStringLiteral("Text"));
    // A redirect that is not followed is reported like any other non-200 answer: 502 with the 302
    // status.
    if (followed) {
      QVERIFY(watched.WaitForAnswers(1));
      QVERIFY(watched.Errors.isEmpty());
    } else {
      QVERIFY(watched.WaitForError());
      QCOMPARE(watched.Errors[0].Number, 502);
      QCOMPARE(watched.Errors[0].Text, kHttpError + "302");
      QCOMPARE(watched.Answers, 0);
    }
    QCOMPARE((QList<int>{int(_http->Recorded().size()), int(_https->Recorded().size()),
                         int(_switching->Recorded().size())}),
             posts);
  }

  // Without the test CA, the handshake fails before any POST. An asynchronous call reports 505
  // with a socket-error text, a waiting call reports 501, and the server records nothing.
  void unknownCaRefused() {
    LocalServer& secure = *_https;
    UseCa(false);
    _settings->Url = secure.Address();
    _settings->Created = true;
    WatchedLogger watched;
    watched.Logger.LogMessage(QStringLiteral("Subject"), QString());
    QVERIFY(watched.WaitForError());
    QCOMPARE(watched.Errors[0].Number, 505);
    QVERIFY2(watched.Errors[0].Text.startsWith(QStringLiteral("Unknown socket error #")),
             qPrintable(watched.Errors[0].Text));
    watched.Logger.LogMessageSynchronous(QStringLiteral("Subject"), QString());
    QCOMPARE(watched.Errors.size(), 2);
    QCOMPARE(watched.Errors[1].Number, 501);
    QVERIFY(secure.Recorded().isEmpty());
  }

  void slowServerTimesOut_data() {
    QTest::addColumn<bool>("waiting");
    QTest::newRow("waiting call") << true;
    QTest::newRow("asynchronous call") << false;
  }
  // The server holds "/slow" for longer than the tests run: a call to it
  // that ends at all was ended by our deadline, once the server had it.
  void slowServerTimesOut() {
    QFETCH(bool, waiting);
    _settings->Url = _http->Address() + QStringLiteral("/slow");
    _settings->Created = true;
    WatchedLogger watched;
    // Short timeouts, so that the deadline ends the call long before the server would answer.
    watched.Logger.SetTimeouts(1000, 1000);
    if (waiting)
      watched.Logger.LogMessageSynchronous(QStringLiteral("ProgramCloseFWS"), QString());
    else
      watched.Logger.LogMessage(QStringLiteral("Subject"), QString());
    QVERIFY(watched.WaitForError());
    // Exactly one error, 501, in either mode.
    QCOMPARE(watched.Errors.size(), 1);
    QCOMPARE(watched.Errors[0].Number, 501);
    QCOMPARE(watched.Answers, 0);
    // The server's record of the post may land after the error, so the test waits for it.
    QVERIFY(platform::WaitUntil([&] { return !_http->Recorded().isEmpty(); }, 15000));
    QCOMPARE(_http->RecordedMethods(), QStringList{"LogMessage"});
  }

  void quickLogCallsArriveInOrder_data() {
    QTest::addColumn<bool>("created");
    QTest::newRow("after computer information") << false;
    QTest::newRow("computer information known") << true;
  }
  // Three back-to-back asynchronous calls reach the server in call order. One
  // CreateComputerInformation goes first when Created starts false, and none otherwise.
  void quickLogCallsArriveInOrder() {
    QFETCH(bool, created);
    LocalServer& server = *_http;
    _settings->Url = server.Address();
    _settings->Created = created;
    WatchedLogger watched;
    watched.Logger.LogMessage(QStringLiteral("First"), QString());
    watched.Logger.LogMessage(QStringLiteral("Second"), QString());
    watched.Logger.LogMessage(QStringLiteral("Third"), QString());
    QVERIFY(watched.WaitForAnswers(3));
    QCOMPARE(Subjects(server), (QStringList{"First", "Second", "Third"}));
    QCOMPARE(server.RecordedMethods().count(QStringLiteral("CreateComputerInformation")), created ? 0 : 1);
  }

  void waitingCallGoesAfterTheQueuedOnes() {
    LocalServer& server = *_http;
    _settings->Url = server.Address();
    _settings->Created = true;
    WatchedLogger watched;
    watched.Logger.LogMessage(QStringLiteral("First"), QString());
    watched.Logger.LogMessage(QStringLiteral("Second"), QString());
    watched.Logger.LogMessageSynchronous(QStringLiteral("Close"), QString());
    // Nothing is left behind for a program that ends right after its close message.
    QCOMPARE(Subjects(server), (QStringList{"First", "Second", "Close"}));
    // A count of 0 shows that the waiting call returned only after the queue had emptied.
    QCOMPARE(watched.Logger.QueuedCount(), 0);
  }

  void loggingOffSendsNothing() {
    LocalServer& server = *_http;
    _settings->Url = server.Address();
    WatchedLogger watched;
    // While logging is off, both kinds of call post nothing and leave the logger idle.
    _app->LoggingOn = false;
    watched.Logger.LogMessage(QStringLiteral("Off"), QString());
    watched.Logger.LogMessageSynchronous(QStringLiteral("Off"), QString());
    QVERIFY(!watched.Logger.IsBusy());
    _app->LoggingOn = true;
    // A waiting call goes after anything still queued, so a lone "Barrier" shows the two "Off"
    // calls never went out.
    watched.Logger.LogMessageSynchronous(QStringLiteral("Barrier"), QString());
    QCOMPARE(Subjects(server), QStringList{"Barrier"});
    QVERIFY(watched.Errors.isEmpty());
    QCOMPARE(watched.Answers, 0);
  }

  void secondSendAbandonsTheFirst() {
    _settings->Created = true;
    // Subclassing only makes SendMessage callable from the test.
    struct Client : FenwoldXMLRPC {
      using FenwoldXMLRPC::SendMessage;
    } client;
    QStringList answered;
    client.OnResponseReceived = [&](const QString& method, const QVariant&) { answered << method; };
    client.OnError = [&](const QString& method, int, const QString&) { answered << "error " + method; };
    client.RPCServer = _http->Address() + QStringLiteral("/slow");
    client.SendMessage(std::make_shared<XMLRPC::Message>(QStringLiteral("First")));
    // Sending while the call to /slow is still open abandons it: no answer and no error arrive for
    // First, and LastMessage is the second message.
    client.RPCServer = _http->Address() + QStringLiteral("/RPC2");
    client.SendMessage(std::make_shared<XMLRPC::Message>(QStringLiteral("LogMessage")));
    QVERIFY(platform::WaitUntil([&] { return !answered.isEmpty(); }, 15000));
    QCOMPARE(answered, QStringList{"LogMessage"});
    QCOMPARE(client.LastMessage->MethodName, QStringLiteral("LogMessage"));
    QVERIFY(!client.IsBusy());
  }

  void systemVersionCutToTwoParts_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("general");
    QTest::newRow("three parts") << "10.6.7"
                                 << "10.6";
    QTest::newRow("two parts") << "12.4"
                               << "12.4";
    QTest::newRow("one part") << "12"
                              << "12";
    QTest::newRow("empty") << ""
                           << "";
  }
  void systemVersionCutToTwoParts() {
    QFETCH(QString, version);
    QFETCH(QString, general);
    // Keeps at most the first two dot-separated parts; fewer parts, or none, pass through
    // unchanged.
    QCOMPARE(SystemServerSettings::GeneralVersion(version), general);
  }

  void systemSettingsKeepSecretsOutOfTheCode() {
    SystemServerSettings system;
    // With nothing in the settings file, the URL and company key are empty.
    QCOMPARE(system.ServerUrl(), QString());
    QCOMPARE(system.CompanyKey(), QString());
    Settings::SetValue(QStringLiteral("Server/CompanyKey"), QStringLiteral("from-settings"));
    QCOMPARE(system.CompanyKey(), QStringLiteral("from-settings"));
    // Clearing the key again keeps it out of later tests that share the settings file.
    Settings::SetValue(QStringLiteral("Server/CompanyKey"), QString());
    const QString id = system.MachineID();
    // The identifier has 32 characters, is the same on every call, and does not contain the
    // platform's raw machine ID.
    QCOMPARE(id.size(), 32);
    QCOMPARE(system.MachineID(), id);
    const QByteArray raw = QSysInfo::machineUniqueId();
    // The raw ID may be empty on some systems, which this check allows.
    QVERIFY(raw.isEmpty() || !id.contains(QString::fromLatin1(raw), Qt::CaseInsensitive));
    QVERIFY(system.ProcessorCount() >= 1);
    QVERIFY(system.PhysicalRAM() > 0);
  }

  void noServerAddressFailsAtOnce() {
    _settings->Url = QString();
    _settings->Created = true;
    WatchedLogger watched;
    watched.Logger.LogMessageSynchronous(QStringLiteral("ProgramCloseFWS"), QString());
    // An empty server address fails the waiting call before it returns; the asynchronous one
    // reports the same 503 later.
    QCOMPARE(watched.Errors.size(), 1);
    watched.Logger.LogMessage(QStringLiteral("Subject"), QString());
    QVERIFY(platform::WaitUntil([&] { return watched.Errors.size() == 2; }, 15000));
    for (const ErrorEvent& error : watched.Errors) {
      QCOMPARE(error.Number, 503);
      QCOMPARE(error.Text, QStringLiteral("Could not find server at specified location"));
    }
  }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(ServerCallsTest)
#include "tst_server_calls.moc"
