// SIGTERM, SIGINT and SIGHUP handed to the event loop, and given back when done; the
// other edges of the program's start: the signal pipe refused, Qt's refused
// thread starts heard, the count of starts afresh.

#include "Exceptions.h"
#include "FreshStarts.h"
#include "QtThreadStartWatch.h"
#include "SharedPoolThreads.h"
#include "TerminationSignals.h"
#include "ThreadStart.h"
#include "UsedUpDescriptors.h"
#include "XDisplay.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <semaphore>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kDeadlineMs = 60000;

// The handler of `signal` as it stands now.
void (*HandlerOf(int signal))(int) {
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

// Whether `done` came to hold, asked between yields of the thread (the
// event loop has no part in it), before the deadline.
template <class F> bool SpinUntil(const F& done) {
  for (const QDeadlineTimer deadline(kDeadlineMs); !done();)
    if (deadline.hasExpired())
      return false;
    else
      std::this_thread::yield();
  return true;
}

// Keeps the refusals that no watch hears out of the test's log, which a
// flood of them would swamp; passes everything else on.
class QuietRefusals {
public:
  QuietRefusals() { gTestLog.store(qInstallMessageHandler(Handle)); }
  ~QuietRefusals() { qInstallMessageHandler(gTestLog.load()); }
  QuietRefusals(const QuietRefusals&) = delete;
  QuietRefusals& operator=(const QuietRefusals&) = delete;

private:
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QtMessageHandler testLog = gTestLog.load();
    if (testLog && !message.startsWith(QLatin1String("QThread::start: Thread creation error")))
      testLog(type, context, message);
  }
  static inline std::atomic<QtMessageHandler> gTestLog{nullptr};
};

} // namespace

class SignalsTest : public QObject {
  Q_OBJECT

private slots:
  // With every descriptor taken (a launcher that left its own open), the
  // reason told is the pipe's, not the limit's; once one is free it is made.
  void pipeRefusalSaysWhatFailed() {
    UsedUpDescriptors usedUp;
    QVERIFY(usedUp.Taken());
    QVERIFY(!platform::TerminationSignals::ReservePipe());
    const std::string told = platform::TerminationSignals::PipeRefusal();
    usedUp.GiveBack();
    QCOMPARE(QString::fromStdString(told),
             QStringLiteral("could not make the pipe through which it hears of a logout: ") +
                 QString::fromLocal8Bit(std::strerror(EMFILE)));
    QVERIFY(platform::TerminationSignals::ReservePipe());
  }

  // Watches come and go while other threads report refused starts: a
  // callback runs only while its watch lives (what it uses goes with the
  // watch; the sanitizer sees any use after that). Each round lets each
  // reporter tell one refusal, and a callback stays inside until its round
  // ends the watch: every other round ends it once a callback is inside, the
  // others wherever the reports are.
  void watchesEndingWhileRefusalsAreReported() {
    constexpr int kRounds = 200;
    constexpr std::size_t kReporters = 3;
    std::counting_semaphore<> tickets(0);
    int released = 0;
    std::vector<std::thread> reporters = platform::StartThreads("refusal reporter", kReporters, [&tickets] {
      for (int i = 0; i < kRounds; ++i) {
        tickets.acquire();
        qWarning("QThread::start: Thread creation error: Resource temporarily unavailable");
      }
    });
    const QuietRefusals quiet;
    const auto joined = qScopeGuard([&] {
      tickets.release(kRounds * std::ptrdiff_t(reporters.size()) - released);
      for (std::thread& reporter : reporters)
        reporter.join();
    });
    QCOMPARE(reporters.size(), kReporters);
    // What a callback uses, ended with its watch.
    struct Use {
      std::atomic<bool> Ending{false};
      std::atomic<bool> Inside{false};
      std::atomic<int> Heard{0};
    };
    int heard = 0;
    int outlived = 0;
    for (int round = 0; round < kRounds; ++round) {
      auto use = std::make_unique<Use>();
      auto watch = std::make_unique<platform::QtThreadStartWatch>([use = use.get()] {
        use->Inside.store(true);
        SpinUntil([use] { return use->Ending.load(); });
        use->Heard.fetch_add(1);
        use->Inside.store(false);
      });
      tickets.release(kReporters);
      released += int(kReporters);
      if (round % 2 == 0) QVERIFY(SpinUntil([&use] { return use->Inside.load(); }));
      use->Ending.store(true);
      watch.reset();
      outlived += use->Inside.load() ? 1 : 0;
      heard += use->Heard.load();
      use.reset();
    }
    QVERIFY(heard >= kRounds / 2);
    QCOMPARE(outlived, 0);
  }

  void freshStartCounter_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("ownPid");
    QTest::addColumn<int>("count");
    QTest::newRow("none") << QByteArray() << true << 0;
    QTest::newRow("own, first") << QByteArray("1") << true << 1;
    QTest::newRow("own, at the most") << QByteArray("3") << true << 3;
    QTest::newRow("own, above the most") << QByteArray("7") << true << 3;
    QTest::newRow("own, past any int") << QByteArray("99999999999999999999999") << true << 3;
    QTest::newRow("own, negative") << QByteArray("-2147483648") << true << 0;
    QTest::newRow("own, signed") << QByteArray("+1") << true << 0;
    QTest::newRow("own, not digits") << QByteArray("2x") << true << 0;
    QTest::newRow("own, empty") << QByteArray("") << true << 0;
    QTest::newRow("another process's") << QByteArray("2") << false << 0;
    QTest::newRow("a bare count, as once written") << QByteArray("bare 3") << true << 0;
  }
  void freshStartCounter() {
    QFETCH(QByteArray, value);
    QFETCH(bool, ownPid);
    QFETCH(int, count);
    const pid_t pid = ::getpid();
    QByteArray text = QByteArray::number(ownPid ? pid : pid + 1) + ':' + value;
    if (value.startsWith("bare ")) text = value.mid(5);
    const bool none = value.isNull();
    QCOMPARE(platform::FreshStarts::Parse(none ? nullptr : text.constData(), pid), count);
    // As main takes it: gone from the environment whatever it said.
    if (none)
      ::unsetenv(platform::FreshStarts::kVariable);
    else
      ::setenv(platform::FreshStarts::kVariable, text.constData(), 1);
    QCOMPARE(platform::FreshStarts::Take(), count);
    QVERIFY(!::getenv(platform::FreshStarts::kVariable));
    // What a start afresh hands on is read back by the same process only.
    platform::FreshStarts::Hand(count + 1);
    QCOMPARE(platform::FreshStarts::Take(), std::min(count + 1, platform::FreshStarts::kMost));
    platform::FreshStarts::Hand(1);
    const QByteArray handed = qgetenv(platform::FreshStarts::kVariable);
    QCOMPARE(platform::FreshStarts::Parse(handed.constData(), pid + 1), 0);
    ::unsetenv(platform::FreshStarts::kVariable);
  }

  // Where the program shows: Qt's own threads for X and the refusal's
  // window both go by it.
  void showsOnXDisplay_data() {
    QTest::addColumn<QByteArray>("platform"); // null: unset
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<bool>("shows");
    QTest::newRow("unset, with a display") << QByteArray() << QByteArray(":1") << true;
    QTest::newRow("unset, without") << QByteArray() << QByteArray() << false;
    QTest::newRow("empty, with a display") << QByteArray("") << QByteArray(":1") << true;
    QTest::newRow("xcb, with a display") << QByteArray("xcb") << QByteArray(":1") << true;
    QTest::newRow("xcb with options") << QByteArray("xcb:foo=1") << QByteArray(":1") << true;
    QTest::newRow("xcb, without a display") << QByteArray("xcb") << QByteArray() << false;
    QTest::newRow("xcb, empty display") << QByteArray("xcb") << QByteArray("") << false;
    QTest::newRow("offscreen, with a display") << QByteArray("offscreen") << QByteArray(":1") << false;
    QTest::newRow("wayland, with a display") << QByteArray("wayland") << QByteArray(":1") << false;
  }
  void showsOnXDisplay() {
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, display);
    QFETCH(bool, shows);
    QCOMPARE(platform::ShowsOnXDisplay(platform.isNull() ? nullptr : platform.constData(),
                                       display.isNull() ? nullptr : display.constData()),
             shows);
    const QByteArray savedPlatform = qgetenv("QT_QPA_PLATFORM"), savedDisplay = qgetenv("DISPLAY");
    const auto set = [](const char* name, const QByteArray& value) {
      if (value.isNull())
        qunsetenv(name);
      else
        qputenv(name, value);
    };
    set("QT_QPA_PLATFORM", platform);
    set("DISPLAY", display);
    const bool fromEnvironment = platform::ShowsOnXDisplay();
    const int qtOwn = platform::QtOwnThreads();
    set("QT_QPA_PLATFORM", savedPlatform);
    set("DISPLAY", savedDisplay);
    QCOMPARE(fromEnvironment, shows);
    QCOMPARE(qtOwn, shows ? 2 : 0);
  }

  // Every signal reaches the event loop, in the order sent, none lost in a burst.
  void signalsArriveOnTheEventLoop() {
    QList<int> received;
    platform::TerminationSignals watching([&received](int signal) { received << signal; });
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGTERM})
      QCOMPARE(::raise(signal), 0);
    QVERIFY(received.isEmpty()); // not inside the handler
    QTRY_COMPARE_WITH_TIMEOUT(received, (QList<int>{SIGTERM, SIGINT, SIGHUP, SIGTERM}), 20000);
  }

  // The pipe made first, as the program does first thing, serves the instance
  // made once every descriptor has been taken (by Qt, the lock, the logs).
  void pipeMadeFirstServesWithoutDescriptors() {
    QVERIFY(platform::TerminationSignals::ReservePipe());
    UsedUpDescriptors usedUp;
    QVERIFY(usedUp.Taken());
    QList<int> received;
    platform::TerminationSignals watching([&received](int signal) { received << signal; });
    QCOMPARE(::raise(SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(received, QList<int>{SIGTERM}, 20000);
  }

  // What the process did with the signals before comes back, and only one
  // instance can hold them at a time.
  void earlierHandlingComesBack() {
    ::signal(SIGTERM, SIG_IGN);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGHUP, SIG_IGN);
    {
      platform::TerminationSignals watching([](int) {});
      QVERIFY(HandlerOf(SIGTERM) != SIG_IGN);
      QVERIFY(HandlerOf(SIGINT) != SIG_DFL);
      QVERIFY(HandlerOf(SIGHUP) != SIG_IGN);
      QVERIFY_THROWS_EXCEPTION(RuntimeException, platform::TerminationSignals([](int) {}));
    }
    QVERIFY(HandlerOf(SIGTERM) == SIG_IGN);
    QVERIFY(HandlerOf(SIGINT) == SIG_DFL);
    QVERIFY(HandlerOf(SIGHUP) == SIG_IGN);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    // Free again once the first has gone.
    platform::TerminationSignals again([](int) {});
  }
};

QTEST_GUILESS_MAIN(SignalsTest)
#include "tst_signals.moc"
