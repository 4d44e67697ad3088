// The disk copied to, waited for as a device: calls from a fiber or any other
// thread are made on one thread of the disk's, which every copy to the same
// folder shares. The copy's patience counts from the disk's last sign of work
// (a call that answered, the sectors its block device wrote), never from the
// oldest call under way: a disk that works is never told as not answering nor
// given up on, however long each call lasts; one that shows no sign is told
// after two seconds and given up on once the patience (a few seconds here,
// SNAPWICK_DISK_PATIENCE_MS) ran out, or two seconds after Stop; and from
// then on the copy asks the disk nothing, not even the calls it had queued.
// What a copy leaves to tidy goes once the held calls come back.
//
// The disks are folders on a tmpfs of the test's own (no block device: only
// the calls tell that it works) and an ext2 image on a loop device, in a
// private mount namespace.

#include "BlockDeviceActivity.h"
#include "DestinationDisk.h"
#include "DiskImage.h"
#include "Gate.h"
#include "PrivateMounts.h"
#include "ProgramEndWaits.h"
#include "Thread.h"
#include "ThreadStart.h"
#include "UncaughtExceptions.h"
#include "WindowThread.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

constexpr int kDeadlineMs = Gate::kDeadlineMs;
// The patience of this program (main sets it): rows outlast it in seconds.
constexpr int kPatienceMs = 3000;

// The tmpfs the folders of the disks stand on (main mounts it).
QString gTmpfs;

// A folder of its own per test: disks are shared by folder for the whole process.
QString NewFolder() {
  static int made = 0;
  return gTmpfs + QLatin1Char('/') + QString::number(++made);
}

// What the notice of a fiber heard, newest last.
struct Heard {
  std::vector<unsigned> Told;
  unsigned Last() const { return Told.empty() ? 0 : Told.back(); }
};

// The times (Milliseconds) of the disk's signs of work, each noted just
// before the disk could see it.
class Signs {
public:
  void Note() {
    const std::lock_guard lock(_lock);
    _at.push_back(Milliseconds());
  }
  int Count() const {
    const std::lock_guard lock(_lock);
    return int(_at.size());
  }
  // Whether none came in the `ms` before `at`.
  bool NoneWithin(std::int64_t at, std::int64_t ms) const {
    const std::lock_guard lock(_lock);
    return std::none_of(_at.begin(), _at.end(),
                        [&](std::int64_t sign) { return sign > at - ms && sign <= at; });
  }

private:
  mutable std::mutex _lock;
  std::vector<std::int64_t> _at;
};

// A copy's own threads at work on the disk: each makes one call after the
// other, and in turn one of them answers every `everyMs` (each call lasting
// `threads` times that), until Hold; from then on the calls under way wait
// until the end. With `everyMs` 0 they wait from the start.
class CallsAtWork {
public:
  CallsAtWork(DestinationDisk& disk, int threads, int everyMs, Signs& signs)
      : _disk(disk), _everyMs(everyMs), _signs(signs) {
    for (int i = 0; i < threads; ++i)
      _threads.emplace_back([this, i, threads] { Work(i, threads); });
  }
  ~CallsAtWork() {
    {
      const std::lock_guard lock(_lock);
      _held = _ended = true;
    }
    _changed.notify_all();
    for (std::thread& thread : _threads)
      thread.join();
  }
  void Hold() {
    const std::lock_guard lock(_lock);
    _held = true;
  }
  int InCall() const {
    const std::lock_guard lock(_lock);
    return _inCall;
  }

private:
  void Work(int index, int threads) {
    const auto start = std::chrono::steady_clock::now();
    for (int turn = 0;; ++turn) {
      const DestinationDisk::OwnCall call(_disk);
      if (call.Refused()) return;
      std::unique_lock lock(_lock);
      ++_inCall;
      const auto due =
          start + std::chrono::milliseconds(std::int64_t{_everyMs} * (turn * threads + index + 1));
      _changed.wait_until(lock, due, [this] { return _held || _everyMs == 0; });
      if (_held || _everyMs == 0) {
        _changed.wait(lock, [this] { return _ended; });
        return;
      }
      --_inCall;
      _signs.Note();
    }
  }

  DestinationDisk& _disk;
  const int _everyMs;
  Signs& _signs;
  mutable std::mutex _lock;
  std::condition_variable _changed;
  bool _held = false;
  bool _ended = false;
  int _inCall = 0;
  std::vector<std::thread> _threads;
};

// Another program writing to a disk: a block of a file written and flushed
// every few hundred milliseconds, with no call of the copy's.
class Writer {
public:
  Writer(const QString& file, Signs& signs) : _signs(signs) {
    _fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    _thread = std::thread([this] { Write(); });
  }
  ~Writer() {
    _stop = true;
    _thread.join();
    if (_fd >= 0) ::close(_fd);
  }
  bool Writes() const { return _fd >= 0; }

private:
  void Write() {
    const QByteArray block(64 * 1024, 'x');
    while (!_stop && _fd >= 0) {
      _signs.Note();
      if (::write(_fd, block.constData(), std::size_t(block.size())) != block.size() || ::fsync(_fd) != 0)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  }

  Signs& _signs;
  int _fd = -1;
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

// An ext2 image mounted on a loop device while it lives (no journal: it
// writes nothing by itself).
class LoopDisk {
public:
  explicit LoopDisk(const QString& home) : _point(home + QStringLiteral("/disk")) {
    const QString image = home + QStringLiteral("/disk.img");
    _why = DiskImage::Make(image, qint64(8) << 20, "mkfs.ext2", {"-q", "-F", "-E", "lazy_itable_init=0"});
    if (_why.isEmpty() && !QDir().mkpath(_point)) _why = "cannot make " + _point;
    if (_why.isEmpty()) _why = DiskImage::Run("mount", {"-o", "loop", image, _point});
    _mounted = _why.isEmpty();
  }
  ~LoopDisk() {
    if (_mounted) ::umount2(QFile::encodeName(_point).constData(), MNT_DETACH);
  }
  // Why it could not be mounted, or nothing.
  const QString& WhyNot() const { return _why; }
  const QString& Point() const { return _point; }

private:
  QString _point;
  QString _why;
  bool _mounted = false;
};

enum class Caller { Fiber, Thread };

// How the disk works while its calls are under way.
enum class Work {
  AnswersEveryHalfSecond,
  AnswersEveryOneAndAHalfSeconds,
  Silent,
  SilentAfterStop,
  AnswersAfterStop,
  WritesSectors,
};

int AnswerEveryMs(Work work) {
  switch (work) {
  case Work::AnswersEveryHalfSecond:
  case Work::AnswersAfterStop:
    return 500;
  case Work::AnswersEveryOneAndAHalfSeconds:
    return 1500;
  default:
    return 0;
  }
}

} // namespace
Q_DECLARE_METATYPE(Caller)
Q_DECLARE_METATYPE(Work)

class DestinationDiskTest : public QObject {
  Q_OBJECT

  // The disk's answer to the copy that waits (Answers, asked every few
  // milliseconds as a copy asks while it waits for its workers), when it gave
  // up, and what it told, from whichever thread looked (the disk's own keeps
  // looking while it lives).
  struct Watch {
    struct Heard {
      std::mutex Lock;
      std::vector<std::pair<std::int64_t, bool>> Told; // when, and whether "not answering"
    };
    DestinationDisk& Disk;
    std::int64_t GaveUpAt = -1;
    const std::shared_ptr<Heard> Told = std::make_shared<Heard>();
    explicit Watch(DestinationDisk& disk) : Disk(disk) {
      disk.Told = [heard = Told](bool notAnswering) {
        const std::lock_guard lock(heard->Lock);
        heard->Told.emplace_back(Milliseconds(), notAnswering);
      };
    }
    bool Answers() {
      if (GaveUpAt < 0 && !Disk.Answers()) GaveUpAt = Milliseconds();
      return GaveUpAt < 0;
    }
    std::vector<std::pair<std::int64_t, bool>> ToldSoFar() const {
      const std::lock_guard lock(Told->Lock);
      return Told->Told;
    }
    // Every "not answering" came after kNotAnsweringMs without a sign.
    bool ToldOnlyOfSilence(const Signs& signs) const {
      const auto told = ToldSoFar();
      return std::all_of(told.begin(), told.end(), [&](const auto& notice) {
        return !notice.second || signs.NoneWithin(notice.first, DestinationDisk::kNotAnsweringMs);
      });
    }
    bool ToldNotAnswering() const {
      const auto told = ToldSoFar();
      return std::any_of(told.begin(), told.end(), [](const auto& notice) { return notice.second; });
    }
    bool LastToldAnswering() const {
      const auto told = ToldSoFar();
      return !told.empty() && !told.back().second;
    }
  };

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
  // out (after Stop: two seconds more). From then on nothing more is asked of
  // the disk, and no thread more is started for it.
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
    QVERIFY(!disk->ThreadRefused());
    QCOMPARE(heard.Last(), 0u);
    QVERIFY(DestinationDisk::OwnCall(*disk).Refused());
    gate->Open();
    QVERIFY(!disk->Call([] { return true; }));
    QVERIFY(!askedAfter);
    QCOMPARE(ThreadStartsCounted(), 1);
  }

  // The copy's patience counts from the disk's last sign of work, with one
  // thread making the calls and with eight (a call then lasts eight times as
  // long as the disk takes between two answers). A disk that answers every
  // half second or second and a half, or whose block device writes while a
  // call waits, is waited for well past the patience; told as not answering
  // only after two seconds without a sign, and given up on only after the
  // patience without one, once it stops. After Stop it is given up on two
  // seconds after its last sign, and the patience after Stop at the latest,
  // however it answers.
  void patienceCountsFromTheLastSign_data() {
    QTest::addColumn<Work>("work");
    QTest::addColumn<int>("threads");
    const QList<std::pair<const char*, Work>> works{
        {"answers every 0.5 s", Work::AnswersEveryHalfSecond},
        {"answers every 1.5 s", Work::AnswersEveryOneAndAHalfSeconds},
        {"silent", Work::Silent},
        {"silent, stopped", Work::SilentAfterStop},
        {"answers every 0.5 s, stopped", Work::AnswersAfterStop},
        {"its block device writes", Work::WritesSectors},
    };
    for (const int threads : {1, 8})
      for (const auto& [name, work] : works)
        QTest::addRow("%s, %d thread%s", name, threads, threads == 1 ? "" : "s") << work << threads;
  }
  void patienceCountsFromTheLastSign() {
    QFETCH(Work, work);
    QFETCH(int, threads);
    QTemporaryDir home(gTmpfs + QStringLiteral("/disk-XXXXXX"));
    std::optional<LoopDisk> loop;
    QString folder = NewFolder();
    if (work == Work::WritesSectors) {
      loop.emplace(home.path());
      if (!loop->WhyNot().isEmpty())
        QSKIP(qPrintable("no ext2 disk on a loop device here: " + loop->WhyNot()));
      folder = loop->Point();
    }
    const auto disk = DestinationDisk::For(folder);
    Watch watch(*disk);
    Signs signs;
    const std::int64_t began = Milliseconds();
    signs.Note();
    std::optional<CallsAtWork> calls(std::in_place, *disk, threads, AnswerEveryMs(work), signs);
    std::optional<Writer> writer;
    if (work == Work::WritesSectors) writer.emplace(folder + QStringLiteral("/written"), signs);
    QVERIFY(!writer || writer->Writes());
    const bool stopped = work == Work::SilentAfterStop || work == Work::AnswersAfterStop;
    std::int64_t stoppedAt = -1;
    if (stopped) {
      QVERIFY(QTest::qWaitFor([&] { return calls->InCall() > 0; }, kDeadlineMs));
      disk->Hurry();
      stoppedAt = Milliseconds();
    }
    const bool works = work != Work::Silent && work != Work::SilentAfterStop;
    if (works) {
      // Signs enough to outlast the patience.
      const int enough = kPatienceMs / (work == Work::WritesSectors ? 300 : AnswerEveryMs(work)) + 3;
      QVERIFY(QTest::qWaitFor([&] { return !watch.Answers() || signs.Count() >= enough; }, kDeadlineMs));
      QVERIFY2(stopped || watch.GaveUpAt < 0,
               qPrintable(QStringLiteral("gave up after %1 ms").arg(watch.GaveUpAt - began)));
      QVERIFY(watch.ToldOnlyOfSilence(signs));
      if (stopped) {
        // Answers or not, the patience after Stop is the most it gets.
        QVERIFY(QTest::qWaitFor([&] { return !watch.Answers(); }, kDeadlineMs));
        QVERIFY(watch.GaveUpAt - stoppedAt >= kPatienceMs ||
                (watch.GaveUpAt - stoppedAt >= DestinationDisk::kAfterStopMs &&
                 signs.NoneWithin(watch.GaveUpAt, DestinationDisk::kAfterStopMs)));
        qInfo("gave up %lld ms after Stop, with %d answers", qlonglong(watch.GaveUpAt - stoppedAt),
              signs.Count());
        return;
      }
      calls->Hold();
      writer.reset();
    }
    const std::int64_t lastSign = Milliseconds();
    QVERIFY(QTest::qWaitFor([&] { return !watch.Answers(); }, kDeadlineMs));
    QVERIFY(disk->GivenUp());
    QVERIFY(watch.ToldNotAnswering());
    QVERIFY(watch.ToldOnlyOfSilence(signs));
    QVERIFY(watch.LastToldAnswering());
    const int patience = stopped ? DestinationDisk::kAfterStopMs : kPatienceMs;
    QVERIFY(signs.NoneWithin(watch.GaveUpAt, patience));
    if (stopped) QVERIFY(watch.GaveUpAt - stoppedAt >= DestinationDisk::kAfterStopMs);
    qInfo("gave up %lld ms after the last sign of work (%s)", qlonglong(watch.GaveUpAt - lastSign),
          stopped ? "stopped" : "patience");
    calls.reset();
    QVERIFY(DestinationDisk::OwnCall(*disk).Refused());
  }

  // A call that answers is a sign of work; a look, which the system may
  // answer from what it knows while the disk holds every call, is not: with
  // one call held, a copy that only looks gives up after its patience.
  void looksAreNoSignOfWork_data() {
    QTest::addColumn<bool>("look");
    QTest::newRow("calls that answer") << false;
    QTest::newRow("looks that answer") << true;
  }
  void looksAreNoSignOfWork() {
    QFETCH(bool, look);
    const auto disk = DestinationDisk::For(NewFolder());
    Watch watch(*disk);
    Signs signs;
    const CallsAtWork held(*disk, 1, 0, signs);
    int answered = 0;
    const int enough = kPatienceMs / 100 + 20;
    QVERIFY(QTest::qWaitFor(
        [&] {
          const auto ask = [] { return true; };
          if (look ? disk->Look(ask).has_value() : disk->Call(ask).has_value()) ++answered;
          QTest::qSleep(100);
          return !watch.Answers() || answered >= enough;
        },
        kDeadlineMs));
    QCOMPARE(watch.GaveUpAt >= 0, look);
    QCOMPARE(watch.ToldNotAnswering(), look);
  }

  // A folder on a block device has its device's counts; the one a copy is to
  // make, not there yet, those of the disk it will stand on; a tmpfs none.
  void blockDeviceOfAFolder() {
    QTemporaryDir home(gTmpfs + QStringLiteral("/disk-XXXXXX"));
    LoopDisk loop(home.path());
    if (!loop.WhyNot().isEmpty()) QSKIP(qPrintable("no ext2 disk on a loop device here: " + loop.WhyNot()));
    const BlockDeviceActivity disk = BlockDeviceActivity::Of(loop.Point());
    QVERIFY(disk.IsValid());
    const BlockDeviceActivity toBeMade =
        BlockDeviceActivity::Of(loop.Point() + QStringLiteral("/Snapwick 1/a"));
    QVERIFY(toBeMade.IsValid());
    const std::uint64_t before = disk.WrittenSectors().value_or(0);
    {
      QFile file(loop.Point() + QStringLiteral("/written"));
      QVERIFY(file.open(QIODevice::WriteOnly));
      QVERIFY(file.write(QByteArray(256 * 1024, 'x')) == 256 * 1024 && file.flush());
      QCOMPARE(::fsync(file.handle()), 0);
    }
    QVERIFY2(disk.WrittenSectors().value_or(0) >= before + 512, qPrintable(QString::number(before)));
    QCOMPARE(toBeMade.WrittenSectors(), disk.WrittenSectors());
    QVERIFY(!BlockDeviceActivity::Of(gTmpfs).IsValid());
    QVERIFY(!BlockDeviceActivity::Of(QString()).IsValid());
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

  // What a copy that gave up leaves to tidy is done on the disk's thread once
  // the calls it left behind have come back, never while one is under way;
  // nobody waits for it. A program that ends waits for it only while the
  // disk shows signs of work.
  void cleanUpsWaitForTheHeldCalls() {
    const auto disk = DestinationDisk::For(NewFolder());
    Gate held;
    std::thread worker([&] {
      const DestinationDisk::OwnCall call(*disk, true);
      held.Pass();
    });
    QVERIFY(QTest::qWaitFor([&] { return held.Waiting(); }, kDeadlineMs));
    disk->GiveUp();
    std::atomic<bool> done{false};
    std::thread::id doneOn;
    disk->CleanUpOnceBack([&] {
      doneOn = std::this_thread::get_id();
      done = true;
    });
    QVERIFY(QTest::qWaitFor([&] { return disk->NotAnswering(); }, kDeadlineMs));
    QVERIFY(!done);
    QVERIFY(!platform::ProgramEndWaits::AwaitAll(kPatienceMs));
    QVERIFY(!done);
    held.Open();
    worker.join();
    QVERIFY(platform::ProgramEndWaits::AwaitAll(kPatienceMs));
    QVERIFY(done);
    QVERIFY(doneOn != std::this_thread::get_id());
    // A clean-up the disk holds itself is not waited for past its patience after Stop.
    Gate cleanUpHeld;
    disk->CleanUpOnceBack([&] { cleanUpHeld.Pass(); });
    QVERIFY(QTest::qWaitFor([&] { return cleanUpHeld.Waiting(); }, kDeadlineMs));
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!platform::ProgramEndWaits::AwaitAll(kPatienceMs));
    qInfo("a program that ends waited %lld ms for a clean-up that got no answer", waited.elapsed());
    cleanUpHeld.Open();
    QVERIFY(platform::ProgramEndWaits::AwaitAll(kPatienceMs));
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

  // Where the system starts no thread, not even the spare one, a call is
  // made where it is asked, but on the window's thread, which never waits for
  // a disk: there it is refused, and the copy gives up, told that no thread
  // started.
  void withoutAThreadNoCallOnTheWindowThread_data() {
    QTest::addColumn<Caller>("caller");
    QTest::newRow("from a fiber") << Caller::Fiber;
    QTest::newRow("from a thread without fibers") << Caller::Thread;
  }
  void withoutAThreadNoCallOnTheWindowThread() {
    QFETCH(Caller, caller);
    if (SpareThread::Started()) QSKIP("the spare thread runs already in this process");
    RefuseThreadStarts({nullptr, 1, 0});
    const auto disk = DestinationDisk::For(NewFolder());
    std::optional<std::optional<std::thread::id>> answer;
    std::thread::id asker;
    const auto ask = [&] {
      asker = std::this_thread::get_id();
      answer = disk->Call([] { return std::this_thread::get_id(); });
    };
    if (caller == Caller::Thread) {
      ask();
    } else {
      Thread fiber(ask);
      fiber.Run();
      QVERIFY(QTest::qWaitFor([&] { return !fiber.IsRunning(); }, kDeadlineMs));
    }
    QVERIFY(answer);
    const bool window = caller == Caller::Fiber;
    QCOMPARE(*answer, window ? std::nullopt : std::optional<std::thread::id>(asker));
    QCOMPARE(disk->GivenUp(), window);
    QCOMPARE(disk->ThreadRefused(), window);
  }

  // What holds a folder open is let go of on the disk's thread where the
  // window's thread would close it last: a close may wait for the disk. Any
  // other thread lets go of it where it stands.
  void lettingGoOffTheWindowThread_data() {
    QTest::addColumn<Caller>("caller");
    QTest::newRow("from a fiber") << Caller::Fiber;
    QTest::newRow("from a thread without fibers") << Caller::Thread;
  }
  void lettingGoOffTheWindowThread() {
    QFETCH(Caller, caller);
    const auto disk = DestinationDisk::For(NewFolder());
    const auto closedOn = std::make_shared<std::atomic<std::thread::id>>();
    std::shared_ptr<void> held(nullptr, [closedOn](void*) { *closedOn = std::this_thread::get_id(); });
    const std::thread::id here = std::this_thread::get_id();
    if (caller == Caller::Thread) {
      disk->LetGo(std::move(held));
      QCOMPARE(closedOn->load(), here);
      return;
    }
    Thread fiber([&] { disk->LetGo(std::move(held)); });
    fiber.Run();
    QVERIFY(QTest::qWaitFor([&] { return !fiber.IsRunning(); }, kDeadlineMs));
    QVERIFY(QTest::qWaitFor([&] { return closedOn->load() != std::thread::id(); }, kDeadlineMs));
    QVERIFY(closedOn->load() != here);
  }
};

int main(int argc, char** argv) {
  qputenv("SNAPWICK_DISK_PATIENCE_MS", QByteArray::number(kPatienceMs));
  if (const QString refused = PrivateMounts::EnterInProcess(); !refused.isEmpty())
    return PrivateMounts::Skip(refused);
  QCoreApplication app(argc, argv);
  QTemporaryDir tmpfs;
  if (!tmpfs.isValid() ||
      ::mount("snapwick-test", QFile::encodeName(tmpfs.path()).constData(), "tmpfs", 0, "size=64m") != 0)
    return PrivateMounts::Skip(QStringLiteral("no tmpfs for the test's disks"));
  gTmpfs = tmpfs.path();
  DestinationDiskTest test;
  const int status = PrivateMounts::Run(test, argc, argv);
  ::umount2(QFile::encodeName(gTmpfs).constData(), MNT_DETACH);
  return status;
}

#include "tst_destination_disk.moc"
