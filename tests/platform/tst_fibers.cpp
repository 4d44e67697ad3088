// Cooperative threads: switching only at switch points, sleeps, waits with
// deadlines, cancellation, uncaught exceptions and nested event loops.

#include "Completion.h"
#include "Cooperative.h"
#include "Exceptions.h"
#include "Thread.h"
#include "ThreadSignal.h"
#include "Timer.h"
#include "UncaughtExceptions.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

using namespace platform;

namespace {
bool Pump(const std::function<bool()>& done, int timeoutMs = 5000) {
  return WaitUntil(done, timeoutMs, 1);
}
} // namespace

class FiberTest : public QObject {
  Q_OBJECT

private slots:
  void cleanup() { SetUncaughtExceptionHandler({}); }

  void switchesOnlyAtSwitchPoints() {
    QStringList trace;
    Thread a([&] {
      trace << "a1"
            << "a2";
      YieldToNextThread();
      trace << "a3";
    });
    Thread b([&] {
      trace << "b1";
      YieldToNextThread();
      trace << "b2"
            << "b3";
    });
    a.Run();
    b.Run();
    QVERIFY(trace.isEmpty()); // nothing runs before the event loop does
    QVERIFY(Pump([&] { return !a.IsRunning() && !b.IsRunning(); }));
    QCOMPARE(trace, (QStringList{"a1", "a2", "b1", "a3", "b2", "b3"}));
  }

  void plainYieldSwitchesOnlyWhenTheSliceIsUsed() {
    bool busyDone = false;
    int otherTurns = 0;
    long yields = 0;
    Thread busy([&] {
      const auto start = Milliseconds();
      while (Milliseconds() - start < 100) {
        Yield();
        ++yields;
      }
      busyDone = true;
    });
    Thread other([&] {
      while (!busyDone) {
        ++otherTurns;
        YieldToNextThread();
      }
    });
    busy.Run();
    other.Run();
    QVERIFY(Pump([&] { return !busy.IsRunning() && !other.IsRunning(); }));
    // Millions of yields, but only about one switch per time slice.
    QVERIFY2(otherTurns >= 2 && otherTurns <= 200, qPrintable(QString::number(otherTurns)));
    QVERIFY(yields > 100 * otherTurns);
  }

  // However much work lies between two yields, the one after it gives way
  // once the slice is over: the slice is timed, not counted in calls.
  void yieldAfterLongWorkSwitches() {
    int otherTurns = 0;
    bool busyDone = false;
    Thread busy([&] {
      for (int i = 0; i < 5; ++i) {
        // Work longer than a slice with no yield in it; the ticker thread
        // marks the slice as over meanwhile (bounded, should the machine stall).
        const auto start = Milliseconds();
        while (!detail::gSliceUsedUp.load() && Milliseconds() - start < 5000) {
        }
        Yield();
      }
      busyDone = true;
    });
    Thread other([&] {
      while (!busyDone) {
        ++otherTurns;
        YieldToNextThread();
      }
    });
    busy.Run();
    other.Run();
    QVERIFY(Pump([&] { return !busy.IsRunning() && !other.IsRunning(); }, 60000));
    // One turn of the other fiber at the start, then one after each of the five yields.
    QVERIFY2(otherTurns >= 5, qPrintable(QString::number(otherTurns)));
  }

  // Worker threads may call Yield (shared decoding code does): it never
  // switches anything there.
  void yieldOnAnotherThreadDoesNothing() {
    bool done = false;
    bool workerInFiber = true;
    Thread fiber([&] {
      std::thread worker([&] {
        for (int i = 0; i < 1000000; ++i)
          Yield();
        workerInFiber = InFiber();
      });
      worker.join();
      done = true;
    });
    fiber.Run();
    QVERIFY(Pump([&] { return done; }));
    QVERIFY(!workerInFiber);
  }

  // A worker thread wakes a fiber that waits parked, while the event loop goes on.
  void threadSignalWakesAParkedFiber() {
    ThreadSignal signal;
    bool woken = false;
    int ticks = 0;
    Timer timer;
    timer.OnAction = [&] { ++ticks; };
    timer.SetPeriod(5);
    timer.SetMode(Timer::ModeMultiple);
    std::atomic<bool> waiting{false};
    Thread waiter([&] {
      waiting = true;
      woken = signal.Wait(60000);
    });
    waiter.Run();
    QVERIFY(Pump([&] { return waiter.GetState() == Thread::Waiting; }));
    std::thread worker([&] {
      while (!waiting)
        std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      signal.Raise();
    });
    QVERIFY(Pump([&] { return !waiter.IsRunning(); }, 30000));
    worker.join();
    QVERIFY(woken);
    QVERIFY(ticks > 0);
  }

  // Outside a fiber the caller blocks; a raise nobody waited for is kept, and taken once.
  void threadSignalOutsideAFiber() {
    ThreadSignal signal;
    QVERIFY(!signal.Wait(0));
    signal.Raise();
    QVERIFY(signal.Wait(0));
    QVERIFY(!signal.Wait(0));
    std::thread worker([&] { signal.Raise(); });
    QVERIFY(signal.Wait(60000));
    worker.join();
  }

  void yieldOutsideAFiberDoesNothing() {
    QVERIFY(!InFiber());
    for (int i = 0; i < 100000; ++i)
      Yield();
    YieldToNextThread();
    QVERIFY(Thread::Current() == nullptr);
  }

  void sleepLetsOthersRun() {
    QStringList trace;
    Thread sleeper([&] {
      trace << "sleep";
      Sleep(50);
      trace << "woke";
    });
    Thread worker([&] { trace << "work"; });
    sleeper.Run();
    worker.Run();
    QVERIFY(Pump([&] { return trace.size() == 2; }));
    QCOMPARE(trace, (QStringList{"sleep", "work"}));
    QCOMPARE(sleeper.GetState(), Thread::Sleeping);
    const auto start = Milliseconds();
    QVERIFY(Pump([&] { return !sleeper.IsRunning(); }));
    QVERIFY(Milliseconds() - start <= 2000);
    QCOMPARE(trace.last(), QStringLiteral("woke"));
  }

  void waitEndsWhenSet() {
    Completion done;
    bool result = false;
    Thread waiter([&] { result = done.Wait(5000); });
    waiter.Run();
    QVERIFY(Pump([&] { return waiter.GetState() == Thread::Waiting; }));
    QTimer::singleShot(20, [&] { done.Set(); });
    QVERIFY(Pump([&] { return !waiter.IsRunning(); }));
    QVERIFY(result);
  }

  void tenSecondWaitTimesOutWhileATimerFires() {
    Completion never;
    int ticks = 0;
    Timer timer;
    timer.OnAction = [&] { ++ticks; };
    timer.SetPeriod(100);
    timer.SetMode(Timer::ModeMultiple);
    bool result = true;
    std::int64_t waited = 0;
    Thread waiter([&] {
      const auto start = Milliseconds();
      result = never.Wait(10000);
      waited = Milliseconds() - start;
    });
    waiter.Run();
    QVERIFY(Pump([&] { return !waiter.IsRunning(); }, 15000));
    QVERIFY(!result);
    QVERIFY2(waited >= 10000 && waited < 11500, qPrintable(QString::number(waited)));
    QVERIFY2(ticks >= 80, qPrintable(QString::number(ticks)));
  }

  void waitOutsideAFiberRunsTheEventLoop() {
    Completion done;
    QTimer::singleShot(10, [&] { done.Set(); });
    QVERIFY(done.Wait(5000));
    Completion never;
    const auto start = Milliseconds();
    QVERIFY(!never.Wait(50));
    QVERIFY(Milliseconds() - start >= 50);
  }

  void killUnwindsDestructors() {
    struct Sentinel {
      bool* flag;
      ~Sentinel() { *flag = true; }
    };
    bool unwoundSleeping = false, unwoundWaiting = false, after = false;
    Completion never;
    Thread sleeping([&] {
      Sentinel s{&unwoundSleeping};
      Sleep(100000);
      after = true;
    });
    Thread waiting([&] {
      Sentinel s{&unwoundWaiting};
      never.Wait(100000);
      after = true;
    });
    sleeping.Run();
    waiting.Run();
    QVERIFY(Pump(
        [&] { return sleeping.GetState() == Thread::Sleeping && waiting.GetState() == Thread::Waiting; }));
    sleeping.Kill();
    waiting.Kill();
    QVERIFY(Pump([&] { return !sleeping.IsRunning() && !waiting.IsRunning(); }));
    QVERIFY(unwoundSleeping);
    QVERIFY(unwoundWaiting);
    QVERIFY(!after);
  }

  void destroyingARunningThreadUnwindsIt() {
    bool unwound = false;
    {
      struct Sentinel {
        bool* flag;
        ~Sentinel() { *flag = true; }
      };
      Thread t([&] {
        Sentinel s{&unwound};
        for (;;)
          YieldToNextThread();
      });
      t.Run();
      QVERIFY(Pump([&] { return t.GetState() == Thread::Running; }));
      QTest::qWait(20);
    }
    QVERIFY(unwound);
  }

  void exceptionReachesTheHandlerAndTheProgramGoesOn() {
    QStringList seen;
    bool handlerInFiber = true;
    SetUncaughtExceptionHandler([&](std::exception_ptr e) {
      handlerInFiber = InFiber();
      try {
        std::rethrow_exception(e);
      } catch (const RuntimeException& r) {
        seen << r.Message;
      }
    });
    bool secondRan = false;
    Thread failing([] { throw NilObjectException(QStringLiteral("boom")); });
    Thread second([&] {
      YieldToNextThread();
      secondRan = true;
    });
    failing.Run();
    second.Run();
    QVERIFY(Pump([&] { return !seen.isEmpty() && secondRan; }));
    QCOMPARE(seen, QStringList{"boom"});
    QVERIFY(!handlerInFiber);
  }

  void timerExceptionReachesTheHandler() {
    int handled = 0;
    SetUncaughtExceptionHandler([&](std::exception_ptr) { ++handled; });
    Timer timer;
    timer.OnAction = [] { throw IOException(QStringLiteral("timer")); };
    timer.SetPeriod(1);
    timer.SetMode(Timer::ModeSingle);
    QVERIFY(Pump([&] { return handled == 1; }));
    QCOMPARE(timer.Mode(), int(Timer::ModeOff));
  }

  void fibersAdvanceInsideANestedEventLoop() {
    int steps = 0;
    Thread counter([&] {
      for (int i = 0; i < 5; ++i) {
        ++steps;
        Sleep(5);
      }
    });
    counter.Run();
    QEventLoop nested; // as a modal window runs one
    QTimer::singleShot(0, [&] {
      QVERIFY(Pump([&] { return !counter.IsRunning(); }));
      nested.quit();
    });
    nested.exec();
    QCOMPARE(steps, 5);
  }

  void threadCanRunAgainAfterItEnded() {
    int runs = 0;
    Thread t([&] { ++runs; });
    t.Run();
    QVERIFY(Pump([&] { return runs == 1 && !t.IsRunning(); }));
    t.Run();
    QVERIFY(Pump([&] { return runs == 2 && !t.IsRunning(); }));
  }
};

QTEST_GUILESS_MAIN(FiberTest)
#include "tst_fibers.moc"
