// Calls that may wait for a device, made from a fiber: they run on another
// thread while the event loop goes on, hand back what they return or throw,
// and never hold up a fiber that is closed meanwhile; calls to one device wait
// behind the one it holds, on one thread; what a fiber lets go of
// ends on another thread without holding the fiber up, and so do the files a
// closer is given, on one thread for all. Outside a fiber all of it happens
// right where it is asked for.

#include "DeviceLane.h"
#include "Exceptions.h"
#include "FileCloser.h"
#include "Gate.h"
#include "Lifetime.h"
#include "ProcessThreads.h"
#include "Thread.h"
#include "ThreadStart.h"
#include "UncaughtExceptions.h"
#include "WindowThread.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

using namespace platform;

namespace {

constexpr int kDeadlineMs = Gate::kDeadlineMs;

enum class Ending { Returns, Throws, ReturnsNothing };

// The thread something ended on, told by that thread and read by another.
class EndedOn {
public:
  void Tell() {
    const std::lock_guard lock(_lock);
    _thread = std::this_thread::get_id();
  }
  std::thread::id Thread() {
    const std::lock_guard lock(_lock);
    return _thread;
  }

private:
  std::mutex _lock;
  std::thread::id _thread;
};

// Tells the thread it ends on, after passing its gate where it has one. It
// shares both with the test: the thread that ends it may still be using them
// when the test has seen what it told and ended.
struct Probe {
  Probe(std::shared_ptr<EndedOn> ended, std::shared_ptr<Gate> before)
      : Ended(std::move(ended)), Before(std::move(before)) {}
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  std::shared_ptr<EndedOn> Ended;
  std::shared_ptr<Gate> Before;
  ~Probe() {
    if (Before) Before->Pass();
    Ended->Tell();
  }
};

// What a fiber did while thread starts were refused: by `kind`, a call that
// returns and one that throws, a let-go, or two files handed to a closer.
struct Refused {
  bool Finished = false;
  std::thread::id FiberThread, CalledOn;
  int Returned = 0;
  QString Thrown;
  bool CloserHasRoom = false;
  std::shared_ptr<EndedOn> Ended = std::make_shared<EndedOn>(), EndedNext = std::make_shared<EndedOn>();
};

Refused RunRefused(const QByteArray& kind) {
  Refused done;
  Thread fiber([&] {
    done.FiberThread = std::this_thread::get_id();
    if (kind == kLetGoThread) return LetGo(std::make_shared<Probe>(done.Ended, nullptr));
    if (kind == FileCloser::kThread) {
      FileCloser closer(1);
      closer.Close(std::make_shared<Probe>(done.Ended, nullptr));
      closer.Close(std::make_shared<Probe>(done.EndedNext, nullptr));
      done.CloserHasRoom = closer.HasRoom();
      return;
    }
    done.Returned = OffWindowThread([&done] {
      done.CalledOn = std::this_thread::get_id();
      return 7;
    });
    try {
      OffWindowThread([] { throw IOException(QStringLiteral("the device is gone")); });
    } catch (const IOException& e) {
      done.Thrown = e.Message;
    }
  });
  fiber.Run();
  done.Finished = QTest::qWaitFor([&] { return !fiber.IsRunning(); }, kDeadlineMs);
  return done;
}

// The calls a device's lane made, in the order it made them, and on which threads.
struct Made {
  std::mutex Lock;
  QList<int> Calls;
  std::set<std::thread::id> Threads;
  void Note(int call) {
    const std::lock_guard lock(Lock);
    Calls << call;
    Threads.insert(std::this_thread::get_id());
  }
};

} // namespace
Q_DECLARE_METATYPE(Ending)

class OffThreadTest : public QObject {
  Q_OBJECT

private slots:
  void cleanup() {
    SetUncaughtExceptionHandler({});
    AllowThreadStarts();
  }

  // The call waits for the event loop to open its gate: it can only end if the
  // loop goes on while the fiber waits for it.
  void callFromAFiberRunsWhileTheEventLoopGoesOn_data() {
    QTest::addColumn<Ending>("ending");
    QTest::newRow("returns a value") << Ending::Returns;
    QTest::newRow("throws") << Ending::Throws;
    QTest::newRow("returns nothing") << Ending::ReturnsNothing;
  }
  void callFromAFiberRunsWhileTheEventLoopGoesOn() {
    QFETCH(Ending, ending);
    Gate gate;
    std::thread::id calledOn;
    bool passed = false;
    std::optional<QString> returned;
    QString thrown;
    const auto call = [&] {
      calledOn = std::this_thread::get_id();
      passed = gate.Pass();
      if (ending == Ending::Throws) throw IOException(QStringLiteral("the device is gone"), 5);
    };
    Thread fiber([&] {
      try {
        if (ending == Ending::ReturnsNothing) {
          OffWindowThread(call);
          returned = QString();
        } else {
          returned = OffWindowThread([&] {
            call();
            return QStringLiteral("bytes");
          });
        }
      } catch (const IOException& e) {
        thrown = e.Message + QLatin1Char('/') + QString::number(e.ErrorNumber);
      }
    });
    fiber.Run();
    QTimer opener;
    QObject::connect(&opener, &QTimer::timeout, [&] {
      if (gate.Waiting()) gate.Open();
    });
    opener.start(1);
    QVERIFY(QTest::qWaitFor([&] { return !fiber.IsRunning(); }, kDeadlineMs));
    QVERIFY(passed);
    QVERIFY(calledOn != std::this_thread::get_id());
    if (ending == Ending::Throws) {
      QVERIFY(!returned);
      QCOMPARE(thrown, QStringLiteral("the device is gone/5"));
    } else {
      QCOMPARE(*returned, ending == Ending::Returns ? QStringLiteral("bytes") : QString());
    }
  }

  void callOutsideAFiberIsMadeHere() {
    std::thread::id calledOn;
    QCOMPARE(OffWindowThread([&] {
               calledOn = std::this_thread::get_id();
               return 7;
             }),
             7);
    QCOMPARE(calledOn, std::this_thread::get_id());
    QVERIFY_THROWS_EXCEPTION(IOException,
                             OffWindowThread([]() -> int { throw IOException(QStringLiteral("x")); }));
  }

  // Closed while its call waits, the fiber leaves at once and without a
  // report; the call goes on alone with what it owns, and ends when it can.
  void closedFiberLeavesItsCallBehind() {
    int reports = 0;
    SetUncaughtExceptionHandler([&](std::exception_ptr) { ++reports; });
    Lifetime owner;
    const auto gate = std::make_shared<Gate>();
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    bool after = false, unwound = false;
    Thread fiber(owner);
    fiber.OnRun = [&] {
      struct Sentinel {
        bool& flag;
        ~Sentinel() { flag = true; }
      } sentinel{unwound};
      OffWindowThread([gate, ended] {
        gate->Pass();
        *ended = true;
      });
      after = true;
    };
    fiber.Run();
    QVERIFY(QTest::qWaitFor([&] { return gate->Waiting(); }, kDeadlineMs));
    owner.Close([] {});
    QVERIFY(QTest::qWaitFor([&] { return !fiber.IsRunning(); }, kDeadlineMs));
    QVERIFY(unwound);
    QVERIFY(!after);
    QVERIFY(!*ended);
    gate->Open();
    QVERIFY(QTest::qWaitFor([&] { return ended->load(); }, kDeadlineMs));
    QCOMPARE(reports, 0);
  }

  // Fibers' calls to one device wait behind the call it holds, on the device's
  // one thread, in the order they came: a device that holds a call keeps one
  // thread, however many calls wait for it. Each fiber waits parked, and its
  // notice hears after WaitNotice::kAfterMs that the device does not answer;
  // a fiber closed meanwhile leaves its call unmade. Once the device answers,
  // each fiber has its own answer. Outside a fiber a call is made right here,
  // counted among the device's calls all the same.
  void callsToOneDeviceWaitBehindTheHeldOne_data() {
    QTest::addColumn<int>("behind"); // fibers whose calls wait behind the held one
    QTest::newRow("one call behind") << 1;
    QTest::newRow("eight calls behind") << 8;
  }
  void callsToOneDeviceWaitBehindTheHeldOne() {
    QFETCH(int, behind);
    const auto lane = std::make_shared<DeviceLane>();
    const auto gate = std::make_shared<Gate>();
    const auto made = std::make_shared<Made>();
    const int threadsBefore = ProcessThreads();
    Thread held([lane, gate, made] {
      OffWindowThread(*lane, [gate, made] {
        made->Note(0);
        gate->Pass();
      });
    });
    held.Run();
    QVERIFY(QTest::qWaitFor([&] { return gate->Waiting(); }, kDeadlineMs));
    // Its call waits second, right behind the held one.
    Lifetime owner;
    Thread closed(owner);
    closed.OnRun = [lane, made] { OffWindowThread(*lane, [made] { made->Note(-1); }); };
    closed.Run();
    std::vector<std::unique_ptr<Thread>> fibers;
    QList<int> answers;
    QList<bool> told(behind, false);
    for (int call = 1; call <= behind; ++call) {
      fibers.push_back(std::make_unique<Thread>([&, call] {
        const WaitNotice notice([&told, call](unsigned waiting) {
          if (waiting & WaitNotice::Device) told[call - 1] = true;
        });
        answers << OffWindowThread(*lane, [made, call] {
          made->Note(call);
          return call;
        });
      }));
      fibers.back()->Run();
    }
    QVERIFY2(QTest::qWaitFor([&] { return !told.contains(false); }, kDeadlineMs),
             "a fiber behind the held call was never told that the device does not answer");
    QVERIFY(closed.IsRunning());
    QVERIFY2(ProcessThreads() <= threadsBefore + 1,
             qPrintable(QString::number(ProcessThreads() - threadsBefore)));
    QVERIFY(lane->Calls()->OldestSince().has_value());
    owner.Close([] {});
    QVERIFY(QTest::qWaitFor([&] { return !closed.IsRunning(); }, kDeadlineMs));

    gate->Open();
    QVERIFY(QTest::qWaitFor(
        [&] {
          return std::none_of(fibers.begin(), fibers.end(), [](const auto& f) { return f->IsRunning(); });
        },
        kDeadlineMs));
    QList<int> inOrder;
    for (int call = 0; call <= behind; ++call)
      inOrder << call;
    const std::lock_guard lock(made->Lock);
    QCOMPARE(made->Calls, inOrder);
    QCOMPARE(made->Threads.size(), 1);
    QVERIFY(!made->Threads.count(std::this_thread::get_id()));
    std::sort(answers.begin(), answers.end());
    QCOMPARE(answers, inOrder.mid(1));

    bool countedHere = false;
    OffWindowThread(*lane, [&] { countedHere = lane->Calls()->OldestSince().has_value(); });
    QVERIFY(countedHere);
  }

  // On a fiber the end goes to another thread, and the fiber goes on before it
  // is done; elsewhere it is done at once, here.
  void letGoOnAFiberEndsElsewhere() {
    const auto gate = std::make_shared<Gate>();
    const auto ended = std::make_shared<EndedOn>();
    std::atomic<bool> fiberWentOn = false;
    Thread fiber([&] {
      LetGo(std::make_shared<Probe>(ended, gate));
      fiberWentOn = true;
    });
    fiber.Run();
    QVERIFY(QTest::qWaitFor([&] { return !fiber.IsRunning() && gate->Waiting(); }, kDeadlineMs));
    QVERIFY(fiberWentOn);
    gate->Open();
    QVERIFY(QTest::qWaitFor([&] { return ended->Thread() != std::thread::id(); }, kDeadlineMs));
    QVERIFY(ended->Thread() != std::this_thread::get_id());

    const auto here = std::make_shared<EndedOn>();
    auto held = std::make_shared<Probe>(here, nullptr);
    LetGo(std::move(held));
    QVERIFY(!held);
    QCOMPARE(here->Thread(), std::this_thread::get_id());
  }

  // A closer on a fiber ends what it is given on one thread of its own, in
  // order, and the fiber goes on meanwhile; while a close hangs, what waits
  // behind it fills the closer up to its capacity, and it has room again once
  // the close ends. What waits when the closer goes is ended all the same.
  // Elsewhere it is ended at once, here.
  void closerEndsOnAThreadOfItsOwn() {
    const auto gate = std::make_shared<Gate>();
    const auto first = std::make_shared<EndedOn>(), second = std::make_shared<EndedOn>();
    bool roomWhileHung = true, fiberWentOn = false;
    Thread fiber([&] {
      FileCloser closer(1);
      closer.Close(std::make_shared<Probe>(first, gate));
      closer.Close(std::make_shared<Probe>(second, nullptr));
      roomWhileHung = closer.HasRoom();
      fiberWentOn = true;
    });
    fiber.Run();
    QVERIFY(QTest::qWaitFor([&] { return !fiber.IsRunning() && gate->Waiting(); }, kDeadlineMs));
    QVERIFY(fiberWentOn);
    QVERIFY(!roomWhileHung);
    QCOMPARE(second->Thread(), std::thread::id());
    gate->Open();
    QVERIFY(QTest::qWaitFor([&] { return second->Thread() != std::thread::id(); }, kDeadlineMs));
    QCOMPARE(first->Thread(), second->Thread());
    QVERIFY(first->Thread() != std::this_thread::get_id());

    const auto here = std::make_shared<EndedOn>();
    FileCloser closer(1);
    closer.Close(std::make_shared<Probe>(here, nullptr));
    QCOMPARE(here->Thread(), std::this_thread::get_id());
    QVERIFY(closer.HasRoom());
  }

  // Where the system would start no thread at all (not even the spare one), a
  // fiber's call is made on the fiber, once it has asked again a while, and
  // what it lets go of ends right on it, as anywhere else: nothing is lost. A
  // closer closes right there too, holds nothing back, and asks for its
  // thread again with the next file. Runs before anything starts the spare.
  void noThreadAtAllLeavesItHere_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("a call") << QByteArray(kOffThreadCall);
    QTest::newRow("a let-go") << QByteArray(kLetGoThread);
    QTest::newRow("a closer") << QByteArray(FileCloser::kThread);
  }
  void noThreadAtAllLeavesItHere() {
    QFETCH(QByteArray, kind);
    QVERIFY(!SpareThread::Started());
    RefuseThreadStarts({nullptr, 1, 0});
    const Refused refused = RunRefused(kind);
    const int counted = ThreadStartsCounted();
    AllowThreadStarts();
    QVERIFY(refused.Finished);
    QVERIFY(!SpareThread::Started());
    QVERIFY(counted >= (kind == kLetGoThread ? 1 : 2));
    if (kind == kOffThreadCall) {
      QCOMPARE(refused.Returned, 7);
      QCOMPARE(refused.CalledOn, refused.FiberThread);
      QCOMPARE(refused.Thrown, QStringLiteral("the device is gone"));
      return;
    }
    QCOMPARE(refused.Ended->Thread(), refused.FiberThread);
    if (kind == FileCloser::kThread) {
      QCOMPARE(refused.EndedNext->Thread(), refused.FiberThread);
      QVERIFY(refused.CloserHasRoom);
    }
  }

  // Where the system refuses a call or a let-go a thread of its own, it goes
  // to the spare thread, never to the fiber's: a device that hangs holds that
  // thread, not the window. The spare serves one call after the other.
  void refusedThreadGoesToTheSpare_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("a call") << QByteArray(kOffThreadCall);
    QTest::newRow("a let-go") << QByteArray(kLetGoThread);
  }
  void refusedThreadGoesToTheSpare() {
    QFETCH(QByteArray, kind);
    RefuseThreadStarts({kind.constData(), 1, 0});
    const Refused refused = RunRefused(kind);
    const int counted = ThreadStartsCounted();
    AllowThreadStarts();
    QVERIFY(refused.Finished);
    QVERIFY(SpareThread::Started());
    QVERIFY(counted >= (kind == kLetGoThread ? 1 : 2));
    if (kind == kLetGoThread) {
      QVERIFY(QTest::qWaitFor([&] { return refused.Ended->Thread() != std::thread::id(); }, kDeadlineMs));
      QVERIFY(refused.Ended->Thread() != refused.FiberThread);
      return;
    }
    QCOMPARE(refused.Returned, 7);
    QVERIFY(refused.CalledOn != refused.FiberThread);
    QCOMPARE(refused.Thrown, QStringLiteral("the device is gone"));
  }
};

QTEST_GUILESS_MAIN(OffThreadTest)
#include "tst_offthread.moc"
