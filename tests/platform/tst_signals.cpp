// SIGTERM and SIGINT handed to the event loop, and given back when done.

#include "Exceptions.h"
#include "TerminationSignals.h"
#include "UsedUpDescriptors.h"

#include <QTest>
#include <csignal>

namespace {

// The handler of `signal` as it stands now.
void (*HandlerOf(int signal))(int) {
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

} // namespace

class SignalsTest : public QObject {
  Q_OBJECT

private slots:
  // Every signal reaches the event loop, in the order sent, none lost in a burst.
  void signalsArriveOnTheEventLoop() {
    QList<int> received;
    platform::TerminationSignals watching([&received](int signal) { received << signal; });
    for (int signal : {SIGTERM, SIGINT, SIGTERM})
      QCOMPARE(::raise(signal), 0);
    QVERIFY(received.isEmpty()); // not inside the handler
    QTRY_COMPARE_WITH_TIMEOUT(received, (QList<int>{SIGTERM, SIGINT, SIGTERM}), 20000);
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
    {
      platform::TerminationSignals watching([](int) {});
      QVERIFY(HandlerOf(SIGTERM) != SIG_IGN);
      QVERIFY(HandlerOf(SIGINT) != SIG_DFL);
      QVERIFY_THROWS_EXCEPTION(RuntimeException, platform::TerminationSignals([](int) {}));
    }
    QVERIFY(HandlerOf(SIGTERM) == SIG_IGN);
    QVERIFY(HandlerOf(SIGINT) == SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    // Free again once the first has gone.
    platform::TerminationSignals again([](int) {});
  }
};

QTEST_GUILESS_MAIN(SignalsTest)
#include "tst_signals.moc"
