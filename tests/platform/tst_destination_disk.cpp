// The disk copied to, waited for as a device: calls from a fiber or any other
// thread are made on one thread of the disk's, which every copy to the same
// folder shares; a call the disk holds is told after two seconds and given up
// on once the copy's patience runs out, and from then on the copy asks the
// disk nothing, not even the calls it had queued; a copy that begins behind a
// held call waits behind it, with no thread of its own.

#include "DestinationDisk.h"
#include "Gate.h"
#include "Thread.h"
#include "ThreadStart.h"
#include "UncaughtExceptions.h"
#include "WindowThread.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

using namespace platform;

namespace {

constexpr int kDeadlineMs = Gate::kDeadlineMs;

// What the notice of a fiber heard, newest last.
struct Heard {
  std::vector<unsigned> Told;
  unsigned Last() const { return Told.empty() ? 0 : Told.back(); }
};

// A folder of its own per test: disks are shared by folder for the whole process.
QString NewFolder() {
  static QTemporaryDir root;
  static int made = 0;
  return root.filePath(QString::number(++made));
}

enum class Caller { Fiber, Thread };

} // namespace
Q_DECLARE_METATYPE(Caller)

class DestinationDiskTest : public QObject {
  Q_OBJECT

private slots:
  void cleanup() {
    SetUncaughtExceptionHandler({});
    AllowThreadStarts();
  }

  // Calls that answer cost no thread each, and hand back what they return or throw.
  void callsShareOneThread_data() {
    QTest::addColumn<Caller>("caller");
    QTest::newRow("from a fiber") << Caller::Fiber;
    QTest::newRow("from a thread without fibers") << Caller::Thread;
  }
  void callsShareOneThread() {
    QFETCH(Caller, caller);
    RefuseThreadStarts({DestinationDisk::kThread, 1000000, 1});
    const auto disk = DestinationDisk::For(NewFolder());
    const std::thread::id here = std::this_thread::get_id();
    int sum = 0;
    bool elsewhere = true;
    QString thrown;
    const auto calls = [&] {
      for (int i = 1; i <= 50; ++i) {
        const std::optional<int> value = disk->Call([&, i] {
          elsewhere = elsewhere && std::this_thread::get_id() != here;
          return i;
        });
        sum += value.value_or(-1000);
      }
      try {
        disk->Call([]() -> int { throw std::runtime_error("the disk is gone"); });
      } catch (const std::runtime_error& e) {
        thrown = QString::fromUtf8(e.what());
      }
    };
    if (caller == Caller::Thread) {
      calls();
    } else {
      Thread fiber(calls);
      fiber.Run();
      QVERIFY(QTest::qWaitFor([&] { return !fiber.IsRunning(); }, kDeadlineMs));
    }
    QCOMPARE(sum, 50 * 51 / 2);
    QVERIFY(elsewhere);
    QCOMPARE(thrown, QStringLiteral("the disk is gone"));
    QCOMPARE(ThreadStartsCounted(), 1);
    QVERIFY(!disk->GivenUp());
  }

  // The fiber waits parked while the disk holds its call: the notice hears
  // "disk" after two seconds, and the copy gives up once its patience ran
  // out (after Stop: two seconds more; else twenty seconds without an
  // answer). From then on nothing more is asked of the disk, and no thread
  // more is started for it.
  void aHeldCallIsToldAndGivenUp_data() {
    QTest::addColumn<bool>("stopped");
    QTest::newRow("stopped") << true;
    QTest::newRow("never stopped") << false;
  }
  void aHeldCallIsToldAndGivenUp() {
    QFETCH(bool, stopped);
    RefuseThreadStarts({DestinationDisk::kThread, 1000000, 1});
    const auto disk = DestinationDisk::For(NewFolder());
    const auto gate = std::make_shared<Gate>();
    Heard heard;
    std::optional<std::optional<bool>> answer;
    std::atomic<bool> askedAfter{false};
    Thread fiber([&] {
      const WaitNotice notice([&](unsigned waiting) { heard.Told.push_back(waiting); });
      answer = disk->Call([gate] { return gate->Pass(); });
      disk->Call([&askedAfter] { return askedAfter = true; });
    });
    fiber.Run();
    QVERIFY(QTest::qWaitFor([&] { return heard.Last() == WaitNotice::Disk; }, kDeadlineMs));
    QVERIFY(disk->NotAnswering());
    if (stopped) disk->Hurry();
    QVERIFY(QTest::qWaitFor([&] { return !fiber.IsRunning(); }, kDeadlineMs));
    QVERIFY(answer && !*answer);
    QVERIFY(disk->GivenUp());
    QCOMPARE(heard.Last(), 0u);
    QVERIFY(DestinationDisk::OwnCall(*disk).Refused());
    gate->Open();
    QVERIFY(!disk->Call([] { return true; }));
    QVERIFY(!askedAfter);
    QCOMPARE(ThreadStartsCounted(), 1);
  }

  // A copy that begins while an earlier copy's call holds the disk's thread
  // waits behind it: it is told the disk does not answer, starts no thread,
  // and its call is made once the disk answers. A call the earlier copy had
  // queued behind its held one is never made once it gave up.
  void aCopyBehindAHeldCallWaitsItsTurn() {
    RefuseThreadStarts({DestinationDisk::kThread, 1000000, 1});
    const QString folder = NewFolder();
    const auto first = DestinationDisk::For(folder);
    const auto gate = std::make_shared<Gate>();
    std::atomic<bool> queuedMade{false};
    std::thread held([&] { first->Call([gate] { return gate->Pass(); }); });
    QVERIFY(QTest::qWaitFor([&] { return gate->Waiting(); }, kDeadlineMs));
    std::thread queued([&] { first->Call([&queuedMade] { return queuedMade = true; }); });
    const auto second = DestinationDisk::For(folder);
    std::optional<int> answer;
    Heard heard;
    Thread fiber([&] {
      const WaitNotice notice([&](unsigned waiting) { heard.Told.push_back(waiting); });
      answer = second->Call([] { return 7; });
    });
    fiber.Run();
    QVERIFY(QTest::qWaitFor([&] { return heard.Last() == WaitNotice::Disk; }, kDeadlineMs));
    first->GiveUp();
    gate->Open();
    QVERIFY(QTest::qWaitFor([&] { return !fiber.IsRunning(); }, kDeadlineMs));
    held.join();
    queued.join();
    QCOMPARE(answer, std::optional<int>(7));
    QVERIFY(!queuedMade);
    QVERIFY(!second->GivenUp());
    QCOMPARE(ThreadStartsCounted(), 1);
  }

  // A program that ends waits for the calls that put something on the disk,
  // and for those only.
  void theEndWaitsForChangesOnly() {
    const auto disk = DestinationDisk::For(NewFolder());
    Gate commit, write;
    std::thread committing([&] {
      const DestinationDisk::OwnCall call(*disk, true);
      commit.Pass();
    });
    std::thread writing([&] {
      const DestinationDisk::OwnCall call(*disk);
      write.Pass();
    });
    QVERIFY(QTest::qWaitFor([&] { return commit.Waiting() && write.Waiting(); }, kDeadlineMs));
    std::atomic<bool> ended{false};
    std::thread end([&] {
      disk->AwaitChanges();
      ended = true;
    });
    QVERIFY(!QTest::qWaitFor([&] { return ended.load(); }, 200));
    commit.Open();
    QVERIFY(QTest::qWaitFor([&] { return ended.load(); }, kDeadlineMs));
    write.Open();
    for (std::thread* thread : {&committing, &writing, &end})
      thread->join();
  }

  // Where the system starts no thread, not even the spare one, the call is made where it is asked.
  void withoutAThreadTheCallIsMadeHere() {
    RefuseThreadStarts({nullptr, 1, 0});
    const auto disk = DestinationDisk::For(NewFolder());
    QCOMPARE(disk->Call([] { return std::this_thread::get_id(); }),
             std::optional<std::thread::id>(std::this_thread::get_id()));
  }
};

QTEST_GUILESS_MAIN(DestinationDiskTest)
#include "tst_destination_disk.moc"
