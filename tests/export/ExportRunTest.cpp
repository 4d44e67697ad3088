// Whole export runs of a device: what reaches the disk. The run flushes the
// files and folders it wrote and nothing else (its own record of what it
// flushed says so), on a disk that fills up it counts exactly the photos
// whose files stand whole, and a device of thousands of files is copied whole
// with few of them open at once. Mounts are made in a private mount namespace
// that the test enters before anything else; where the kernel refuses one, the
// full-disk test skips and says why.
#include "AlbumDevice.h"
#include "PhotoGate.h"
#include "PrivateMounts.h"
#include "TestDevice.h"
#include "UsedUpDescriptors.h"

#include <ArtworkBytes.h>
#include <Cooperative.h>
#include <ExportReport.h>
#include <FileCloser.h>
#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <OriginalsTree.h>
#include <PhotoDbFixture.h>
#include <PhotoExportRun.h>
#include <QDirIterator>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <SideBySideFlush.h>
#include <Thread.h>
#include <ThreadStart.h>
#include <WindowThread.h>
#include <algorithm>
#include <atomic>
#include <limits>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace AlbumDevice;

namespace {

// Why this process cannot mount, or nothing when it can.
QString gMountRefused;

// The soft limit of open files lowered to `limit` while it lives.
class OpenFileLimit {
public:
  explicit OpenFileLimit(rlim_t limit) {
    rlimit lowered{};
    _set = ::getrlimit(RLIMIT_NOFILE, &_saved) == 0;
    lowered = _saved;
    lowered.rlim_cur = std::min(limit, _saved.rlim_max);
    _set = _set && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~OpenFileLimit() {
    if (_set) ::setrlimit(RLIMIT_NOFILE, &_saved);
  }
  OpenFileLimit(const OpenFileLimit&) = delete;
  OpenFileLimit& operator=(const OpenFileLimit&) = delete;
  bool Set() const { return _set; }

private:
  rlimit _saved{};
  bool _set = false;
};

} // namespace

class ExportRunTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestDevice> _device;
  QStringList _mounts;

  QString Destination() const { return _device->dir.filePath(QStringLiteral("Snapwick 1")); }

private slots:
  void init() {
    _device = std::make_unique<TestDevice>();
    QVERIFY(QDir().mkpath(Destination()));
  }
  void cleanup() {
    platform::AllowThreadStarts();
    for (const QString& where : _mounts)
      ::umount2(QFile::encodeName(where).constData(), MNT_DETACH);
    _mounts.clear();
    _device.reset();
  }

  // Every file written, each album folder, the destination and the folder that
  // lists it reach the disk, each file once; nothing else does: not the
  // device's files, not a local copy of a thumbnail file in "Temp", whichever
  // thread wrote what. An album without photos has no folder.
  void flushesOnlyWhatItWrote_data() {
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("inFlight");
    QTest::addColumn<bool>("copied"); // the thumbnail file read through a local copy
    QTest::addColumn<QList<Album>>("albums");
    QTest::addColumn<int>("photos");
    // "A" twice, apart: its folder is flushed when the run leaves it each time.
    const QList<Album> albums{{"A", Range(0, 6)}, {"B", Range(3, 9)}, {"A", Range(9, 12)}, {"Empty", {}}};
    QTest::newRow("one worker, on the caller's thread") << 1 << 1 << false << albums << 12;
    QTest::newRow("three workers, many photos in flight") << 3 << 12 << false << albums << 12;
    QTest::newRow("through a copy in Temp") << 3 << 12 << true << albums << 12;
    QTest::newRow("an album larger than a flush")
        << 2 << 8 << false << QList<Album>{{"Many", Range(0, 300)}} << 300;
  }
  void flushesOnlyWhatItWrote() {
    QFETCH(int, workers);
    QFETCH(int, inFlight);
    QFETCH(bool, copied);
    QFETCH(QList<Album>, albums);
    QFETCH(int, photos);
    QVERIFY(WriteDevice(_device->root, kSmall, photos, albums));
    const auto device = copied ? _device->LoadCopying() : _device->Load();
    const Outcome outcome = Export(device, Destination(), workers, inFlight);
    QCOMPARE(int(outcome.Ending), int(PhotoExportRun::Ending::Complete));
    const QStringList files = Under(Destination(), QDir::Files);
    QCOMPARE(qsizetype(outcome.Written), files.size());
    const QStringList folders = Under(Destination(), QDir::Dirs) << Destination() << _device->dir.path();
    QVERIFY(!QFileInfo::exists(Destination() + "/Empty"));
    QCOMPARE(QSet<QString>(outcome.Flushed.begin(), outcome.Flushed.end()),
             QSet<QString>(files.begin(), files.end()) + QSet<QString>(folders.begin(), folders.end()));
    for (const QString& file : files)
      QCOMPARE(outcome.Flushed.count(file), 1);
    QCOMPARE(outcome.FlushedCount, qsizetype(outcome.Flushed.size()));
    // The copy was there to be flushed, and it was not.
    QCOMPARE(Under(_device->app->TempFolder().NativePath(), QDir::Files).size(), copied ? 1 : 0);
  }

  // A thread the system would not start never ends the program. The run goes
  // on with the threads it got: fewer workers, the workers flushing in place
  // of the flushing threads, fewer of those, and the run's own thread where it
  // has no window to keep answering, its steps on the disk made on the disk's
  // thread. On a fiber (the window's thread) the photos need a worker, and
  // anywhere the disk needs a thread the caller can leave: without one the run
  // ends with its reason before a photo is handed out. Either way the count is
  // the files on the disk, each flushed once, none left under a temporary
  // name, and the report tells every photo not copied. Starts are counted by
  // kind (all kinds where none is named); each row reaches the start it refuses.
  void threadStartsRefused_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<int>("first"); // the first start refused
    QTest::addColumn<int>("count"); // refused one after another; 0: every one from the first
    QTest::addColumn<int>("workers");
    QTest::addColumn<bool>("onFiber");
    QTest::addColumn<bool>("complete");
    const QByteArray worker = ExportWorkerPool::kWorkerThread, flusher = ExportWorkerPool::kFlushThread,
                     helper = ExportWorkerPool::kFlushHelperThread;
    QTest::newRow("no worker: the run's thread copies, the disk's thread writes")
        << worker << 1 << 0 << 3 << false << true;
    QTest::newRow("the second worker refused") << worker << 2 << 0 << 3 << false << true;
    QTest::newRow("the third worker refused") << worker << 3 << 0 << 3 << false << true;
    QTest::newRow("no flusher: the workers flush") << flusher << 1 << 0 << 3 << false << true;
    QTest::newRow("no flusher, one worker: the worker flushes") << flusher << 1 << 0 << 1 << false << true;
    QTest::newRow("the first flush helper refused") << helper << 1 << 1 << 3 << false << true;
    QTest::newRow("the second flush helper refused") << helper << 2 << 1 << 3 << false << true;
    QTest::newRow("every flush helper from the second") << helper << 2 << 0 << 3 << false << true;
    QTest::newRow("every start refused: the disk has no thread, the run ends")
        << QByteArray() << 1 << 0 << 3 << false << false;
    QTest::newRow("every start from the fourth") << QByteArray() << 4 << 0 << 3 << false << true;
    QTest::newRow("on a fiber, the second worker refused") << worker << 2 << 0 << 3 << true << true;
    QTest::newRow("on a fiber, no flusher") << flusher << 1 << 0 << 3 << true << true;
    // The window's thread never makes a call to the disk itself: without its thread the run ends, told.
    QTest::newRow("on a fiber, every start from the second: the run ends")
        << QByteArray() << 2 << 0 << 3 << true << false;
    QTest::newRow("on a fiber, no file closer: the run closes its files")
        << QByteArray(platform::FileCloser::kThread) << 1 << 0 << 3 << true << true;
    QTest::newRow("on a fiber, no worker: the run ends") << worker << 1 << 0 << 3 << true << false;
    QTest::newRow("on a fiber, every start refused: the run ends")
        << QByteArray() << 1 << 0 << 3 << true << false;
  }
  void threadStartsRefused() {
    QFETCH(QByteArray, kind);
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(int, workers);
    QFETCH(bool, onFiber);
    QFETCH(bool, complete);
    // The spare thread, once started, is kept for good: the disk's calls have a thread then.
    if (kind.isEmpty() && first == 1 && platform::SpareThread::Started())
      QSKIP("the spare thread runs already: the disk has a thread of its own");
    // "A" twice, apart: three flushes of album files, and the folders' own.
    const QList<Album> albums{{"A", Range(0, 6)}, {"B", Range(3, 9)}, {"A", Range(9, 12)}, {"Empty", {}}};
    constexpr int kPhotos = 15;
    QVERIFY(WriteDevice(_device->root, kSmall, 12, albums));
    const auto device = _device->Load();
    platform::RefuseThreadStarts({kind.isEmpty() ? nullptr : kind.constData(), first, count});
    const Outcome outcome = Export(device, Destination(), workers, 12, onFiber);
    QVERIFY2(platform::ThreadStartsCounted() >= first,
             qPrintable(QString::number(platform::ThreadStartsCounted())));
    platform::AllowThreadStarts();
    const QStringList files = Under(Destination(), QDir::Files);
    QCOMPARE(qsizetype(outcome.Written), files.size());
    for (const QString& file : files) {
      QVERIFY2(!QFileInfo(file).fileName().startsWith(QLatin1Char('.')), qPrintable(file));
      QCOMPARE(outcome.Flushed.count(file), 1);
    }
    if (complete) {
      QCOMPARE(int(outcome.Ending), int(PhotoExportRun::Ending::Complete));
      QCOMPARE(outcome.Written, std::int64_t{kPhotos});
      QCOMPARE(outcome.Detail, QString());
      // Fewer workers than asked for are told in the log.
      if (kind == ExportWorkerPool::kWorkerThread)
        QCOMPARE(outcome.Log.filter("The system would not start another thread: ").size(), 1);
    } else {
      QCOMPARE(int(outcome.Ending), int(PhotoExportRun::Ending::NoThread));
      QCOMPARE(Under(Destination(), QDir::Files | QDir::Dirs), QStringList());
      QCOMPARE(outcome.Detail,
               QStringLiteral("%1 photos could not be copied: the system would not start another thread.")
                   .arg(kPhotos));
      QVERIFY(outcome.Log.contains("The copy stops: the system would not start another thread"));
    }
  }

  // Threads are started for the copy, not for its batches: eight workers, the
  // threads that flush side by side and the disk's own, however many photos
  // and flushes the copy has.
  void threadStartsBoundedByTheCopy_data() {
    QTest::addColumn<int>("photos");
    QTest::newRow("40 photos") << 40;
    QTest::newRow("400 photos") << 400;
  }
  void threadStartsBoundedByTheCopy() {
    QFETCH(int, photos);
    constexpr int kWorkers = 8;
    QVERIFY(WriteDevice(_device->root, kSmall, photos,
                        {{"A", Range(0, photos / 2)}, {"B", Range(photos / 2, photos)}}));
    const auto device = _device->Load();
    // Counted, none refused.
    platform::RefuseThreadStarts({nullptr, std::numeric_limits<int>::max(), 1});
    const Outcome outcome = Export(device, Destination(), kWorkers, 4 * kWorkers);
    const int started = platform::ThreadStartsCounted();
    platform::AllowThreadStarts();
    QCOMPARE(int(outcome.Ending), int(PhotoExportRun::Ending::Complete));
    QCOMPARE(outcome.Written, std::int64_t{photos});
    QVERIFY2(started <= kWorkers + int(SideBySideFlush::kThreads) + 1, qPrintable(QString::number(started)));
  }

  // One photo that a busy machine holds up on its worker holds the run up once
  // the window of photos out is full: the others go no further ahead of it, so
  // the page never tells a photo far behind what is written, and Stop leaves
  // the photos after the window. The slow photo is held until the others of
  // the window came back (their files are on the disk) and the run has looked
  // at Stop twice since: the workers have room then, and without a window the
  // run would hand out the next photo right after the first look. At every
  // look while the slow photo is held, the run has handed out no more photos
  // than the window, and the one after it waits for room.
  void slowPhotoHoldsTheRunAtTheWindow() {
    constexpr int kPhotos = 12, kInFlight = 3;
    QVERIFY(WriteDevice(_device->root, kSmall, kPhotos, {{"A", Range(0, kPhotos)}}));
    const auto device = _device->Load();
    const auto& all = device->Photos()->Albums();
    PhotoGate gate(true, [](const QString& fileName) { return fileName == QLatin1String("A 100.jpg"); });
    PhotoExportRun::Options options;
    options.Workers = 2;
    options.InFlight = kInFlight;
    options.Began = gate.Hook();
    PhotoExportRun run({all.begin() + 1, all.end()}, FolderItem(Destination()), options);
    int looks = 0, cameBack = 0;
    std::int64_t mostHandedOut = 0;
    qsizetype begunWhileHeld = -1;
    run.Flushed = [&](const QString& path) { cameBack += path.endsWith(QLatin1String(".jpg")); };
    run.StopRequested = [&] {
      if (looks < 2 && gate.Waiting() == 1) {
        mostHandedOut = std::max(mostHandedOut, run.HandedOut());
        if (cameBack >= kInFlight - 1 && ++looks == 2) {
          begunWhileHeld = gate.Begun().size();
          gate.Open();
        }
      }
      return false;
    };
    run.Run();
    run.Finish();
    QCOMPARE(looks, 2);
    QCOMPARE(mostHandedOut, std::int64_t{kInFlight + 1});
    QCOMPARE(begunWhileHeld, qsizetype{kInFlight});
    QVERIFY(!gate.Overran());
    QCOMPARE(int(run.GetEnding()), int(PhotoExportRun::Ending::Complete));
    QCOMPARE(run.Written(), std::int64_t{kPhotos});
    QCOMPARE(run.HandedOut(), std::int64_t{kPhotos});
    QCOMPARE(Under(Destination(), QDir::Files).size(), kPhotos);
  }

  // The export folder's own entry is on the disk as the run begins, not with
  // its last flush: the first photo is held until the folder that lists the
  // export folder was flushed.
  void flushesTheExportFolderEntryFirst() {
    QVERIFY(WriteDevice(_device->root, kSmall, 4, {{"A", Range(0, 4)}}));
    const auto device = _device->Load();
    const auto& all = device->Photos()->Albums();
    const QString listing = _device->dir.path();
    std::mutex lock;
    std::condition_variable changed;
    bool entryFlushed = false, heldUntilFlushed = false;
    PhotoExportRun::Options options;
    options.Workers = 2;
    options.Began = [&](const QString& fileName) {
      if (fileName != QLatin1String("A 100.jpg")) return;
      std::unique_lock held(lock);
      heldUntilFlushed = changed.wait_for(held, std::chrono::seconds(60), [&] { return entryFlushed; });
    };
    PhotoExportRun run({all.begin() + 1, all.end()}, FolderItem(Destination()), options);
    run.Flushed = [&](const QString& path) {
      if (path != listing) return;
      {
        std::lock_guard held(lock);
        entryFlushed = true;
      }
      changed.notify_all();
    };
    run.Run();
    run.Finish();
    QVERIFY(heldUntilFlushed);
    QCOMPARE(run.Written(), std::int64_t{4});
  }

  // A device that keeps each photo in a file of its own, thousands of them,
  // under a limit of 256 open files: every photo is written and counted, and
  // the descriptors open at once stay within what the workers and the run keep
  // (the photos in flight and their files, the files used last and those
  // closing, the album folders used last, the files waiting for their flush),
  // whatever the device holds. On the caller's thread, as the headless exporter
  // copies, and on a fiber, as the export page does: there the files let go of
  // close on a thread of their own, and each open waits on a thread of its
  // own, which makes a photo cost several times as much (fewer of them show it).
  void thousandsOfOriginalsUnderALowLimit_data() {
    QTest::addColumn<bool>("onFiber");
    QTest::addColumn<int>("originals");
    QTest::newRow("5,000 on the caller's thread") << false << 5000;
    QTest::newRow("1,000 on a fiber") << true << 1000;
  }
  void thousandsOfOriginalsUnderALowLimit() {
    QFETCH(bool, onFiber);
    QFETCH(int, originals);
    constexpr int kWorkers = 4, kLimit = 256;
    // Beyond those open before the copy: the files waiting for their flush (a
    // quarter of the limit), and 4 workers with 16 photos in flight (the
    // files read, written and kept for the flush), 8 files used last and 16
    // closing, 8 album folders.
    constexpr int kMostOpen = kLimit / 4 + 80;
    const int albums = originals / 10;
    QVERIFY(WriteOriginalsTree(_device->root, originals, 8, 8, originals, albums));
    if (gMountRefused.isEmpty()) {
      // The flushes of a RAM disk cost nothing: the test takes seconds.
      QVERIFY(::mount("tmpfs", QFile::encodeName(Destination()).constData(), "tmpfs", 0, "size=100m") == 0);
      _mounts << Destination();
    }
    const auto device = _device->Load();
    const auto& all = device->Photos()->Albums();
    const int before = UsedUpDescriptors::Open();
    std::atomic<int> most{before};
    const auto count = [&] {
      for (int open = UsedUpDescriptors::Open(), seen = most;
           open > seen && !most.compare_exchange_weak(seen, open);)
        ;
    };
    PhotoExportRun::Options options;
    options.Workers = kWorkers;
    options.Began = [&](const QString&) { count(); };
    PhotoExportRun run({all.begin() + 1, all.end()}, FolderItem(Destination()), options);
    run.Flushed = [&](const QString&) { count(); };
    {
      const OpenFileLimit limit(kLimit);
      QVERIFY(limit.Set());
      const auto copy = [&] {
        run.Run();
        run.Finish();
      };
      if (onFiber) {
        // An event loop of its own, as the program's: the fiber goes on as soon as what it waits for is
        // there.
        QEventLoop loop;
        Thread fiber([&] {
          copy();
          QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        fiber.Run();
        loop.exec();
        QVERIFY(!fiber.IsRunning());
      } else {
        copy();
      }
    }
    QCOMPARE(int(run.GetEnding()), int(PhotoExportRun::Ending::Complete));
    QCOMPARE(run.Written(), std::int64_t{originals});
    QCOMPARE(run.AlbumsCopied(), std::int64_t{albums});
    QCOMPARE(Under(Destination(), QDir::Files).size(), originals);
    QVERIFY2(most - before <= kMostOpen,
             qPrintable(QStringLiteral("%1 open, %2 before").arg(most).arg(before)));
  }

  // A disk that fills up under several workers: the run ends, and the photos
  // it counts are exactly the files that stand, each whole; none is left
  // under a temporary name, and each was flushed.
  void countsOnlyWholeFilesOnAFullDisk() {
    if (!gMountRefused.isEmpty()) QSKIP(qPrintable("mounting is not possible here: " + gMountRefused));
    QVERIFY(WriteDevice(_device->root, kNoise, 40, {{"Noise", Range(0, 40)}}));
    // Room for more than the twelve files in flight, so that whole ones are
    // made before it is full, and for less than all forty.
    QVERIFY(::mount("tmpfs", QFile::encodeName(Destination()).constData(), "tmpfs", 0, "size=4m") == 0);
    _mounts << Destination();
    const Outcome outcome = Export(_device->Load(), Destination(), 3, 12);
    QCOMPARE(int(outcome.Ending), int(PhotoExportRun::Ending::DiskFull));
    const QStringList files = Under(Destination(), QDir::Files);
    QVERIFY2(outcome.Written > 0 && outcome.Written < 40, qPrintable(QString::number(outcome.Written)));
    QCOMPARE(qsizetype(outcome.Written), files.size());
    for (const QString& file : files) {
      QVERIFY2(!QFileInfo(file).fileName().startsWith(QLatin1Char('.')), qPrintable(file));
      QFile whole(file);
      QVERIFY(whole.open(QIODevice::ReadOnly));
      const QByteArray bytes = whole.readAll();
      QVERIFY2(ArtworkHelper::JpegReachesItsEnd(bytes), qPrintable(file));
      QCOMPARE(QImage::fromData(bytes).size(), QSize(720, 480));
      QCOMPARE(outcome.Flushed.count(file), 1);
    }
  }
};

int main(int argc, char** argv) {
  gMountRefused = PrivateMounts::EnterInProcess();
  QGuiApplication app(argc, argv); // the originals are painted
  ExportRunTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ExportRunTest.moc"
