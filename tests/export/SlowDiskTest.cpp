// Whole export runs onto a slow disk and onto one that holds a call, as the
// worker pool meets them: the test's own FUSE file system in a private mount
// namespace, and the disk's patience set to a few seconds, so that a slow
// copy outlasts it while each of its flushes and writes answers well inside
// it. A slow disk is waited for to the end with one worker or eight, never
// told as not answering, and what waits for its flush stays within what the
// disk has shown it flushes in a few seconds, also once Stop is pressed. A
// held call ends the run within the disk's patience, with its notice and the
// same count with one worker, eight, or where no worker thread starts (the
// run's own thread, its steps on the disk made on the disk's thread).
#include "AlbumDevice.h"
#include "DiskMounts.h"
#include "PrivateMounts.h"
#include "TestDevice.h"

#include <DestinationDisk.h>
#include <ExportWorkerPool.h>
#include <FlushRate.h>
#include <FolderHandle.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <ThreadStart.h>
#include <algorithm>
#include <atomic>
#include <functional>

using namespace AlbumDevice;

namespace {

// Short enough that a few slow flushes outlast it, long enough that each one fits well inside it.
constexpr int kPatienceMs = 4000;

// What a run told and left, beside what AlbumDevice tells of it.
struct Watched {
  Outcome Told;
  std::int64_t Unsettled = 0;
  std::int64_t MostUnflushedBytes = 0;
  bool NotAnsweringTold = false; // at any time of the run
  bool CallLeftUnderWay = false; // a call to the disk was still held as the run ended
};

// The smallest and the largest file under `folder`.
std::pair<qint64, qint64> FileSizes(const QString& folder) {
  qint64 least = 0, most = 0;
  for (const QString& file : Under(folder, QDir::Files)) {
    const qint64 size = QFileInfo(file).size();
    least = least == 0 ? size : std::min(least, size);
    most = std::max(most, size);
  }
  return {least, most};
}

} // namespace

class SlowDiskTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestDevice> _device;
  std::unique_ptr<QTemporaryDir> _work;
  std::unique_ptr<DiskMounts> _disks;

  // The test's file system with `options`, and the copy's folder on it; why not, as a skip.
  QString Mount(const QStringList& options, QString& destination) {
    return _disks->MountFaultFs(_work->filePath("backing"), options, destination);
  }

  // A run of every album but the first into `destination` with `workers`
  // (none: the system starts no worker thread); `photoDone` hears each photo
  // told, with the run.
  Watched Copy(const QString& destination, int workers,
               const std::function<void(PhotoExportRun&, std::int64_t)>& photoDone = {}) {
    const auto device = _device->Load();
    const auto& all = device->Photos()->Albums();
    const std::vector<std::shared_ptr<ImageAlbum>> albums(all.begin() + 1, all.end());
    const auto disk = platform::DestinationDisk::For(QFileInfo(destination).path());
    const auto told = std::make_shared<std::atomic<bool>>(false);
    disk->Told = [told](bool notAnswering) {
      if (notAnswering) told->store(true);
    };
    PhotoExportRun::Options options;
    options.Workers = std::max(workers, 1);
    options.InFlight = 4 * options.Workers;
    if (workers == 0) platform::RefuseThreadStarts({ExportWorkerPool::kWorkerThread, 1, 0});
    PhotoExportRun run(albums, disk, FolderHandle::Open(FolderItem(destination)), options);
    Watched watched;
    run.Log = [&](const QString& line) { watched.Told.Log << line; };
    if (photoDone)
      run.PhotoDone = [&](std::int64_t, std::int64_t number, ImageAlbum&) { photoDone(run, number); };
    run.Run();
    run.Finish();
    watched.CallLeftUnderWay = disk->NotAnswering();
    platform::AllowThreadStarts();
    watched.Told.Ending = run.GetEnding();
    watched.Told.Written = run.Written();
    watched.Told.Detail = ExportReport::Detail(run, ExportReport::Count(albums));
    watched.Unsettled = run.Unsettled();
    watched.MostUnflushedBytes = run.MostUnflushedBytes();
    watched.NotAnsweringTold = told->load();
    return watched;
  }

private slots:
  void init() {
    _device = std::make_unique<TestDevice>();
    _work = std::make_unique<QTemporaryDir>();
    _disks = std::make_unique<DiskMounts>(_work->path());
  }
  void cleanup() {
    platform::AllowThreadStarts();
    // Whatever the disk still holds answers now: the threads it kept end, and so does its driver.
    QFile(_work->filePath("release")).open(QIODevice::WriteOnly);
    _disks.reset();
    _work.reset();
    _device.reset();
  }

  // Every flush taking 250 ms or a second, one at a time, or every write
  // served at a megabyte a second: the disk answers all along, so the copy
  // goes to its end however long it takes, and nothing is told as not
  // answering. What waits for its flush is never more than the disk flushes
  // in FlushRate::kPaceMs at the most it has shown (one file at a time, each
  // at least as long as the disk's flush), or one file alone: eight workers
  // that wrote ahead of the flushes would leave several times as much.
  void aSlowDiskIsWaitedFor_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("flushMs"); // every file's flush; 0: as fast as the backing disk's
    QTest::addColumn<int>("photos");
    QTest::addColumn<bool>("large"); // photos of about 150 KB, else a few KB
    QTest::addColumn<int>("workers");
    for (const int workers : {1, 8}) {
      const QByteArray of = workers == 1 ? ", one worker" : ", eight workers";
      QTest::newRow("every flush 250 ms" + of)
          << QStringList{"--flush-ms", "250"} << 250 << 20 << false << workers;
      QTest::newRow("every flush a second" + of)
          << QStringList{"--flush-ms", "1000"} << 1000 << 6 << false << workers;
      QTest::newRow("a megabyte a second" + of)
          << QStringList{"--write-rate", "1000000"} << 0 << 40 << true << workers;
    }
  }
  void aSlowDiskIsWaitedFor() {
    QFETCH(QStringList, options);
    QFETCH(int, flushMs);
    QFETCH(int, photos);
    QFETCH(bool, large);
    QFETCH(int, workers);
    QString destination;
    if (const QString why = Mount(options, destination); !why.isEmpty()) QSKIP(qPrintable(why));
    QVERIFY(WriteDevice(_device->root, large ? kNoise : kSmall, photos, {{"A", Range(0, photos)}}));
    const Watched run = Copy(destination, workers);
    const QString log = run.Told.Log.join('\n');
    QCOMPARE(int(run.Told.Ending), int(PhotoExportRun::Ending::Complete));
    QCOMPARE(run.Told.Written, std::int64_t{photos});
    QCOMPARE(run.Told.Detail, QString());
    QCOMPARE(run.Unsettled, std::int64_t{0});
    QVERIFY2(!run.NotAnsweringTold && !log.contains("did not answer"), qPrintable(log));
    QCOMPARE(Under(destination, QDir::Files).size(), photos);
    if (flushMs == 0) return;
    const qint64 largest = FileSizes(destination).second;
    const qint64 paced = std::max<qint64>(FlushRate::kPaceMs / flushMs, 1) * largest;
    QVERIFY2(
        run.MostUnflushedBytes > 0 && run.MostUnflushedBytes <= paced,
        qPrintable(QStringLiteral("%1 bytes waited, %2 at most").arg(run.MostUnflushedBytes).arg(paced)));
  }

  // Stop on a disk whose every flush takes a second: the photos written and
  // not yet flushed are few, so the run's end finds little that the disk may
  // not hold whole, whether its flushes came within the time left after Stop
  // or not; the count is the files on the disk.
  void stopOnASlowDiskLeavesLittleUnflushed() {
    constexpr int kPhotos = 24, kFlushMs = 1000;
    QString destination;
    if (const QString why = Mount({"--flush-ms", QString::number(kFlushMs)}, destination); !why.isEmpty())
      QSKIP(qPrintable(why));
    QVERIFY(WriteDevice(_device->root, kSmall, kPhotos, {{"A", Range(0, kPhotos)}}));
    const Watched run = Copy(destination, 8, [](PhotoExportRun& copy, std::int64_t number) {
      if (number == 2) copy.Stop();
    });
    QVERIFY2(run.Told.Ending == PhotoExportRun::Ending::Stopped ||
                 run.Told.Ending == PhotoExportRun::Ending::NotAnswering,
             qPrintable(run.Told.Log.join('\n')));
    QVERIFY(run.Told.Written >= 2 && run.Told.Written < kPhotos);
    QCOMPARE(Under(destination, QDir::Files).size(), qsizetype(run.Told.Written));
    const auto [least, most] = FileSizes(destination);
    QVERIFY2(run.Unsettled * least <= FlushRate::kPaceMs / kFlushMs * most,
             qPrintable(QStringLiteral("%1 photos may not be whole").arg(run.Unsettled)));
  }

  // The disk holds every file's making, every write or every file's flush
  // past the patience: the run ends within it by itself, the held call still
  // under way, as not answering, told so, with the photos whose files stand
  // whole counted (none, or the one file whose flush is held, which may not
  // be whole) and nothing more: one file waits for its flush while the disk
  // has answered none. The same with one worker, eight, and no worker
  // thread at all: the run's own thread never makes a call to the disk it
  // cannot leave.
  void aHeldCallEndsTheRunWithinItsPatience_data() {
    QTest::addColumn<QStringList>("hold");
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("written");
    const QList<std::tuple<QByteArray, QString, int>> holds{{"a file's making held", "create", 0},
                                                            {"a write held", "write", 0},
                                                            {"a file's flush held", "fsync", 1}};
    for (const auto& [name, call, written] : holds)
      for (const int workers : {0, 1, 8}) {
        const QByteArray of = workers == 0   ? ", no worker thread"
                              : workers == 1 ? ", 1 worker"
                                             : ", " + QByteArray::number(workers) + " workers";
        QTest::newRow(name + of) << QStringList{"--hold", call} << workers << written;
      }
  }
  void aHeldCallEndsTheRunWithinItsPatience() {
    QFETCH(QStringList, hold);
    QFETCH(int, workers);
    QFETCH(int, written);
    QString destination;
    const QStringList options = QStringList(hold) << "--release" << _work->filePath("release");
    if (const QString why = Mount(options, destination); !why.isEmpty()) QSKIP(qPrintable(why));
    QVERIFY(WriteDevice(_device->root, kSmall, 12, {{"A", Range(0, 12)}}));
    const Watched run = Copy(destination, workers);
    const QString log = run.Told.Log.join('\n');
    QCOMPARE(int(run.Told.Ending), int(PhotoExportRun::Ending::NotAnswering));
    QVERIFY(run.CallLeftUnderWay);
    QVERIFY(run.NotAnsweringTold);
    QVERIFY2(log.contains(QStringLiteral("The copy stops: the disk of %1 did not answer").arg(destination)),
             qPrintable(log));
    QCOMPARE(run.Told.Written, std::int64_t{written});
    QCOMPARE(run.Unsettled, std::int64_t{written});
    // The disk answers again before it is looked at: a look would wait behind the held call.
    QVERIFY(QFile(_work->filePath("release")).open(QIODevice::WriteOnly));
    QStringList files = Under(destination, QDir::Files);
    files.removeIf([](const QString& file) { return QFileInfo(file).fileName().startsWith('.'); });
    QCOMPARE(files.size(), qsizetype(written));
  }
};

int main(int argc, char** argv) {
  // Read once, as the first disk is asked: before any.
  qputenv("SNAPWICK_DISK_PATIENCE_MS", QByteArray::number(kPatienceMs));
  if (const QString refused = PrivateMounts::EnterInProcess(); !refused.isEmpty())
    return PrivateMounts::Skip(refused);
  QCoreApplication app(argc, argv);
  SlowDiskTest test;
  return PrivateMounts::Run(test, argc, argv);
}

#include "SlowDiskTest.moc"
