// Cooperative threads: switching only at switch points, sleeps, waits with
// deadlines, cancellation, uncaught exceptions and nested event loops; the
// lifetimes that fibers work inside and the switch-point hook of the tests.

#include "CancellationScope.h"
#include "Completion.h"
#include "Cooperative.h"
#include "Exceptions.h"
#include "FiberScheduler.h"
#include "Lifetime.h"
#include "SliceTicker.h"
#include "Thread.h"
#include "ThreadSignal.h"
#include "ThreadStart.h"
#include "Timer.h"
#include "UncaughtExceptions.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

using namespace platform;

namespace {
// Set in the environment of the process without a ticker thread.
constexpr const char* kRefuseTicker = "SNAPWICK_TEST_REFUSE_SLICE_TICKER";

bool Pump(const std::function<bool()>& done, int timeoutMs = 5000) {
  return WaitUntil(done, timeoutMs, 1);
}

struct Sentinel {
  bool* flag;
  ~Sentinel() { *flag = true; }
};

// Where a fiber stands when what it works for is closed.
enum class Parked { Yielding, Sleeping, Waiting, WaitingForAWorker };

void Park(Parked how) {
  switch (how) {
  case Parked::Yielding:
    for (;;)
      YieldToNextFiber();
  case Parked::Sleeping:
    Sleep(100000);
    break;
  case Parked::Waiting: {
    Completion never;
    never.Wait(100000);
    break;
  }
  case Parked::WaitingForAWorker: {
    ThreadSignal never;
    never.Wait(100000);
    break;
  }
  }
}
} // namespace
Q_DECLARE_METATYPE(Parked)

class FiberTest : public QObject {
  Q_OBJECT

private slots:
  // In the process that slicesEndWithoutTheTickerThread starts: the ticker is
  // refused before any fiber runs, and was refused indeed.
  void initTestCase() {
    if (qEnvironmentVariableIsSet(kRefuseTicker)) RefuseThreadStarts({SliceTicker::kThread, 1, 0});
  }
  void cleanupTestCase() {
    if (qEnvironmentVariableIsSet(kRefuseTicker)) QVERIFY(!SliceTicker::Get().Raises());
  }
  void cleanup() { SetUncaughtExceptionHandler({}); }

  // Where the system would not start the ticker thread, a slice still ends on
  // time, and only then: each Yield reads the clock. The test of plain yields
  // again, in a process of its own whose ticker is refused.
  void slicesEndWithoutTheTickerThread() {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kRefuseTicker, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"plainYieldSwitchesOnlyWhenTheSliceIsUsed"});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : FiberTest::plainYieldSwitchesOnlyWhenTheSliceIsUsed()"),
             output.constData());
  }

  void switchesOnlyAtSwitchPoints() {
    QStringList trace;
    Thread a([&] {
      trace << "a1"
            << "a2";
      YieldToNextFiber();
      trace << "a3";
    });
    Thread b([&] {
      trace << "b1";
      YieldToNextFiber();
      trace << "b2"
            << "b3";
    });
    a.Run();
    b.Run();
    QVERIFY(trace.isEmpty()); // nothing runs before the event loop does
    QVERIFY(Pump([&] { return !a.IsRunning() && !b.IsRunning(); }));
    QCOMPARE(trace, (QStringList{"a1", "a2", "b1", "a3", "b2", "b3"}));
  }

  // A plain Yield switches only once the running fiber's slice is used up:
  // the busy fiber yields on until the other has had its turns, and each of
  // its slices before a switch lasted a slice's time at least, however many
  // yields it made meanwhile. Its slices only grow longer on a busy machine;
  // a Yield that switched early or at every call would make them shorter.
  void plainYieldSwitchesOnlyWhenTheSliceIsUsed() {
    constexpr int kSwitches = 5;
    bool busyDone = false;
    int otherTurns = 0, switches = 0;
    long yields = 0;
    std::int64_t busyMs = -1;
    Thread busy([&] {
      const auto start = Milliseconds();
      while (switches < kSwitches) {
        const int before = otherTurns;
        Yield();
        ++yields;
        switches += otherTurns != before;
        // Only should the slice never end: then the switches fall short.
        if (yields % (1 << 20) == 0 && Milliseconds() - start > 60000) break;
      }
      busyMs = Milliseconds() - start;
      busyDone = true;
    });
    Thread other([&] {
      while (!busyDone) {
        ++otherTurns;
        YieldToNextFiber();
      }
    });
    busy.Run();
    other.Run();
    QVERIFY(Pump([&] { return !busy.IsRunning() && !other.IsRunning(); }, 120000));
    QCOMPARE(switches, kSwitches);
    // A slice is over once SliceMs have passed on the millisecond clock: more
    // than SliceMs - 1 in truth. The first one began before `start`.
    const std::int64_t sliceMs = Scheduler::SliceMs - 1;
    QVERIFY2((switches - 1) * sliceMs <= busyMs + 1,
             qPrintable(QStringLiteral("%1 switches in %2 ms").arg(switches).arg(busyMs)));
    QVERIFY2(yields > switches, qPrintable(QString::number(yields)));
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
        YieldToNextFiber();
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

  // A worker thread wakes a fiber that waits parked, while the event loop goes
  // on: the worker raises the signal only once a timer of the loop has fired
  // with the fiber parked.
  void threadSignalWakesAParkedFiber() {
    ThreadSignal signal;
    bool woken = false;
    std::mutex lock;
    std::condition_variable ticked;
    int ticks = 0;
    Timer timer;
    timer.OnAction = [&] {
      {
        const std::lock_guard held(lock);
        ++ticks;
      }
      ticked.notify_all();
    };
    Thread waiter([&] { woken = signal.Wait(60000); });
    waiter.Run();
    QVERIFY(Pump([&] { return waiter.GetState() == Thread::Waiting; }));
    timer.SetPeriod(5);
    timer.SetMode(Timer::ModeMultiple);
    bool tickedWhileParked = false;
    std::thread worker([&] {
      std::unique_lock held(lock);
      tickedWhileParked = ticked.wait_for(held, std::chrono::seconds(60), [&] { return ticks > 0; });
      held.unlock();
      signal.Raise();
    });
    QVERIFY(Pump([&] { return !waiter.IsRunning(); }, 60000));
    worker.join();
    QVERIFY(tickedWhileParked);
    QVERIFY(woken);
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
    YieldToNextFiber();
    QVERIFY(Thread::Current() == nullptr);
  }

  void sleepLetsOthersRun() {
    QStringList trace;
    std::int64_t slept = -1;
    Thread sleeper([&] {
      trace << "sleep";
      const auto start = Milliseconds();
      Sleep(50);
      slept = Milliseconds() - start;
      trace << "woke";
    });
    Thread worker([&] { trace << "work"; });
    sleeper.Run();
    worker.Run();
    QVERIFY(Pump([&] { return trace.size() == 2; }));
    QCOMPARE(trace, (QStringList{"sleep", "work"}));
    QCOMPARE(sleeper.GetState(), Thread::Sleeping);
    QVERIFY(Pump([&] { return !sleeper.IsRunning(); }, 60000));
    QCOMPARE(trace.last(), QStringLiteral("woke"));
    QVERIFY2(slept >= 50, qPrintable(QString::number(slept)));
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

  // A wait that nothing ends ends at its deadline, not before, and the event
  // loop goes on meanwhile: a timer fires again and again while the fiber is
  // parked.
  void tenSecondWaitTimesOutWhileATimerFires() {
    Completion never;
    Thread waiter;
    int ticksWhileParked = 0;
    Timer timer;
    timer.OnAction = [&] { ticksWhileParked += waiter.GetState() == Thread::Waiting; };
    timer.SetPeriod(100);
    timer.SetMode(Timer::ModeMultiple);
    bool result = true;
    std::int64_t waited = 0;
    waiter.OnRun = [&] {
      const auto start = Milliseconds();
      result = never.Wait(10000);
      waited = Milliseconds() - start;
    };
    waiter.Run();
    QVERIFY(Pump([&] { return !waiter.IsRunning(); }, 120000));
    QVERIFY(!result);
    QVERIFY2(waited >= 10000, qPrintable(QString::number(waited)));
    QVERIFY2(ticksWhileParked >= 3, qPrintable(QString::number(ticksWhileParked)));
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
    int turns = 0;
    {
      struct Sentinel {
        bool* flag;
        ~Sentinel() { *flag = true; }
      };
      Thread t([&] {
        Sentinel s{&unwound};
        for (;; ++turns)
          YieldToNextFiber();
      });
      t.Run();
      QVERIFY(Pump([&] { return turns >= 2; }));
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
      YieldToNextFiber();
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

  // Closing what a fiber works for ends the fiber at the switch point it is
  // parked at, however long it meant to stay there, and without a report; what
  // the closing asked for runs once the fiber has left, not before.
  void closingEndsTheFiberInside_data() {
    QTest::addColumn<Parked>("how");
    QTest::addColumn<bool>("ownThread"); // the owner's own thread, or another one working inside it
    QTest::newRow("yielding, another thread") << Parked::Yielding << false;
    QTest::newRow("sleeping, another thread") << Parked::Sleeping << false;
    QTest::newRow("waiting, another thread") << Parked::Waiting << false;
    QTest::newRow("waiting for a worker, own thread") << Parked::WaitingForAWorker << true;
    QTest::newRow("sleeping, own thread") << Parked::Sleeping << true;
  }
  void closingEndsTheFiberInside() {
    QFETCH(Parked, how);
    QFETCH(bool, ownThread);
    int reports = 0;
    SetUncaughtExceptionHandler([&](std::exception_ptr) { ++reports; });
    Lifetime owner;
    bool unwound = false, after = false;
    int freed = 0;
    auto work = [&] {
      Sentinel s{&unwound};
      Park(how);
      after = true;
    };
    Thread own(owner);
    own.OnRun = work;
    Thread other([&] {
      CancellationScope inside(owner);
      work();
    });
    Thread& thread = ownThread ? own : other;
    thread.Run();
    // Seen from the event loop, a fiber inside is parked.
    QVERIFY(Pump([&] { return owner.Inside() == 1; }));
    owner.Close([&] { ++freed; });
    QCOMPARE(freed, 0);
    QVERIFY(owner.IsClosing());
    QVERIFY(Pump([&] { return !thread.IsRunning(); }));
    QCOMPARE(freed, 1);
    QVERIFY(unwound);
    QVERIFY(!after);
    QCOMPARE(owner.Inside(), 0);
    owner.Close([&] { ++freed; });
    QCoreApplication::processEvents();
    QCOMPARE(freed, 1);
    QCOMPARE(reports, 0);
  }

  // A fiber that closes what it works for goes on to its next switch point and ends there.
  void fiberClosingItsOwnerEndsAtItsNextSwitchPoint() {
    Lifetime owner;
    QStringList trace;
    bool freedInside = false;
    Thread t(owner);
    t.OnRun = [&] {
      trace << "before";
      owner.Close([&] { freedInside = t.IsRunning(); });
      trace << "after close";
      Yield();
      trace << "after the switch point";
    };
    t.Run();
    QVERIFY(Pump([&] { return !t.IsRunning(); }));
    QCOMPARE(trace, (QStringList{"before", "after close"}));
    QVERIFY(freedInside); // freed while the fiber unwound, as it left the owner
  }

  // Work for something closed does not start: neither the owner's thread nor another one entering it.
  void closedOwnerTakesNoNewWork() {
    Lifetime owner;
    owner.Close();
    bool ran = false, entered = false, left = false;
    Thread own(owner);
    own.OnRun = [&] { ran = true; };
    own.Run();
    Thread other([&] {
      left = true;
      CancellationScope inside(owner);
      entered = true;
    });
    other.Run();
    QVERIFY(Pump([&] { return !other.IsRunning() && left; }));
    QVERIFY(!own.IsRunning());
    QVERIFY(!ran);
    QVERIFY(!entered);
  }

  // On the event loop a scope cannot end anything; it holds the freeing back
  // (a handler that runs a message box's event loop while its page is closed).
  void scopeOnTheEventLoopHoldsTheFreeingBack() {
    Lifetime owner;
    int freed = 0;
    {
      CancellationScope handler(owner);
      CancellationScope nested(owner);
      owner.Close([&] { ++freed; });
      QCOMPARE(owner.Inside(), 2);
    }
    QCOMPARE(freed, 1);
    QCOMPARE(owner.Inside(), 0);
  }

  // Closing one of two nested owners ends the fiber; the other owner is freed of it too.
  void closingAnInnerOwnerEndsTheWholeFiber() {
    Lifetime outer, inner;
    bool after = false;
    Thread t(outer);
    t.OnRun = [&] {
      {
        CancellationScope inside(inner);
        Sleep(100000);
      }
      after = true;
    };
    t.Run();
    QVERIFY(Pump([&] { return inner.Inside() == 1 && t.GetState() == Thread::Sleeping; }));
    inner.Close();
    QVERIFY(Pump([&] { return !t.IsRunning(); }));
    QVERIFY(!after);
    QCOMPARE(outer.Inside(), 0);
    QVERIFY(!outer.IsClosing());
  }

  // A shield keeps a wait going when the lifetime it shields closes, and the
  // fiber ends at its first switch point after the shield; a lifetime around
  // that one still ends the fiber at once.
  void shieldOutlivesOnlyItsOwnLifetime_data() {
    QTest::addColumn<bool>("closeOuter");
    QTest::newRow("the shielded lifetime closes") << false;
    QTest::newRow("a lifetime around it closes") << true;
  }
  void shieldOutlivesOnlyItsOwnLifetime() {
    QFETCH(bool, closeOuter);
    Lifetime outer, inner;
    Completion answer;
    int rounds = 0;
    QStringList trace;
    Thread t(outer);
    t.OnRun = [&] {
      CancellationScope inside(inner);
      {
        const CancellationShield shield(inner);
        while (!answer.IsSet()) {
          ++rounds;
          answer.Wait(100000);
        }
        trace << "answered";
      }
      YieldToNextFiber();
      trace << "after the shield";
    };
    t.Run();
    QVERIFY(Pump([&] { return rounds == 1 && t.GetState() == Thread::Waiting; }));
    (closeOuter ? outer : inner).Close();
    QVERIFY(Pump([&] { return rounds == 2 || !t.IsRunning(); }));
    QCOMPARE(t.IsRunning(), !closeOuter);
    answer.Set();
    QVERIFY(Pump([&] { return !t.IsRunning(); }));
    QCOMPARE(trace, closeOuter ? QStringList{} : QStringList{"answered"});
    QCOMPARE(inner.Inside(), 0);
  }

  // An owner destroyed while a fiber works inside it (the program quits)
  // unwinds that fiber before it goes.
  void destroyingAnOwnerUnwindsTheFiberInside() {
    bool unwound = false, after = false;
    Thread t;
    {
      Lifetime owner;
      t.OnRun = [&] {
        Sentinel s{&unwound};
        CancellationScope inside(owner);
        Sleep(100000);
        after = true;
      };
      t.Run();
      QVERIFY(Pump([&] { return t.GetState() == Thread::Sleeping; }));
    }
    QVERIFY(unwound);
    QVERIFY(!after);
    QVERIFY(!t.IsRunning());
  }

  // A destructor that gives way while its fiber unwinds finishes; the program goes on.
  void destructorMayGiveWayWhileUnwinding() {
    struct GivesWay {
      bool* done;
      ~GivesWay() {
        YieldToNextFiber();
        *done = true;
      }
    };
    Lifetime owner;
    bool done = false;
    Thread t(owner);
    t.OnRun = [&] {
      GivesWay g{&done};
      Sleep(100000);
    };
    t.Run();
    QVERIFY(Pump([&] { return t.GetState() == Thread::Sleeping; }));
    owner.Close();
    QVERIFY(Pump([&] { return !t.IsRunning(); }));
    QVERIFY(done);
  }

  // The tests' hook sees every switch point of a fiber, each Yield included,
  // and what it closes ends the fiber right there.
  void switchPointHookSeesEveryYieldAndCanEndTheFiber_data() {
    QTest::addColumn<int>("closeAt"); // 0: never
    QTest::newRow("never") << 0;
    QTest::newRow("first") << 1;
    QTest::newRow("third") << 3;
    QTest::newRow("the sleep") << 6;
  }
  void switchPointHookSeesEveryYieldAndCanEndTheFiber() {
    QFETCH(int, closeAt);
    Lifetime owner;
    int points = 0, passes = 0;
    SetSwitchPointHook([&] {
      if (!owner.HasRunningFiberInside()) return;
      if (++points == closeAt) owner.Close();
    });
    Thread t(owner);
    t.OnRun = [&] {
      for (int i = 0; i < 5; ++i) {
        ++passes;
        Yield();
      }
      ++passes;
      Sleep(1);
    };
    t.Run();
    const bool ended = Pump([&] { return !t.IsRunning(); });
    SetSwitchPointHook({});
    QVERIFY(ended);
    QCOMPARE(points, closeAt == 0 ? 6 : closeAt);
    QCOMPARE(passes, closeAt == 0 ? 6 : closeAt);
    // Without the hook a Yield gives way only when the slice is used up again.
    QVERIFY(!detail::gEveryYieldSwitches.load());
  }

  void threadCanRunAgainAfterItEnded() {
    int runs = 0;
    Thread t([&] { ++runs; });
    t.Run();
    QVERIFY(Pump([&] { return runs == 1 && !t.IsRunning(); }));
    t.Run();
    QVERIFY(Pump([&] { return runs == 2 && !t.IsRunning(); }));
  }

  // A Run that comes while the thread is ending is kept for after its end
  // only when what closed was the work it did for someone else (Back on a page
  // that a list's thread was filling): the list's own end or a Kill is final.
  void runAskedForWhileEndingRunsOnceAfterwards_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("runs");
    QTest::newRow("inner work closed") << "inner" << 2;
    QTest::newRow("thread killed") << "kill" << 1;
    QTest::newRow("its owner closed") << "owner" << 1;
  }
  void runAskedForWhileEndingRunsOnceAfterwards() {
    QFETCH(QString, ending);
    QFETCH(int, runs);
    Lifetime owner;
    int started = 0;
    Thread t(owner);
    t.OnRun = [&] {
      ++started;
      if (started > 1) return;
      Lifetime inner;
      {
        CancellationScope inside(inner);
        // The close comes while the fiber is parked; Run is asked for twice
        // before the fiber has seen it.
        SetSwitchPointHook([&, once = true]() mutable {
          if (!std::exchange(once, false)) return;
          if (ending == QLatin1String("inner")) inner.Close();
          if (ending == QLatin1String("kill")) t.Kill();
          if (ending == QLatin1String("owner")) owner.Close();
          t.Run();
          t.Run();
        });
        Sleep(100000);
      }
    };
    t.Run();
    const bool ended = Pump([&] { return started >= 1 && !t.IsRunning(); });
    SetSwitchPointHook({});
    QVERIFY(ended);
    QCOMPARE(started, runs);
  }
};

QTEST_GUILESS_MAIN(FiberTest)
#include "tst_fibers.moc"
