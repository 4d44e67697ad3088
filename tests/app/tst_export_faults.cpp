// The export against faults: a full destination, one that turns read-only,
// one whose flushes fail, a device volume unmounted while it is copied, a
// process out of descriptors, threads the system would not start, Stop. Whatever the fault, the count the
// result page tells is the files on the disk, and the lines under it tell why the others are missing. Mounts
// are made in a private mount namespace that the test enters before anything else, so nothing leaks to the
// machine; where the kernel allows no mounts the program is skipped. The failing flushes come from
// fsync_fault_fs, a FUSE file system of our own (tools/), the one way to have a file system answer a flush
// with an error at a file chosen beforehand.

#include "AppLog.h"
#include "ChildOfTest.h"
#include "ExportHelpers.h"
#include "ExportWorkerPool.h"
#include "InotifyRefusal.h"
#include "LoopStalls.h"
#include "NotAnsweringLine.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterForm.h"
#include "PhotoGate.h"
#include "PrivateMounts.h"
#include "ProgramEndWaits.h"
#include "ReleaseHeldCalls.h"
#include "StandardFileSystem.h"
#include "StaticTextFlickerFree.h"
#include "ThreadStart.h"
#include "UsedUpDescriptors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/mount.h>

namespace {

// Only to tell an end that waits without a bound from one that ends.
constexpr int kEndWaitMs = 120000;

bool MountTmpfs(const QString& where, const QByteArray& options) {
  return QDir().mkpath(where) &&
         ::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, options.constData()) == 0;
}

// Every message names a photo's file where it was to stand, in its album
// folder: "…/Snapwick 1/Noise 3/Noise 3 112.jpg", never "…/Snapwick 1/Noise 3 112.jpg".
void VerifyMessagesNameAlbumFiles(const QString& log) {
  static const QRegularExpression inAlbum(QStringLiteral("Snapwick 1/(Noise(?: \\d+)?)/\\1 \\d+\\.jpg"));
  static const QRegularExpression beside(QStringLiteral("Snapwick 1/Noise(?: \\d+)? \\d+\\.jpg"));
  QVERIFY2(log.contains(inAlbum), qPrintable(log));
  QVERIFY2(!log.contains(beside), qPrintable(log));
}

// UBSan looks up a class the first time an object of it is checked, and
// needs descriptors to do so: a failed open's exception, met first while none
// is left, would be told as a type error. It is met once before.
void TellTheSanitizerOfFailedOpens() {
  try {
    throw IOException(QStringLiteral("Cannot read \"x\": Too many open files"), EMFILE);
  } catch (const RuntimeException& e) {
    QVERIFY(e.ErrorNumber == EMFILE && !e.Message.isEmpty());
  }
}

// One fault of the table: the device copied, what is done to the world
// before, during and after the copy, the reason the lines must give for the
// photos not on the disk, and what else the row checks.
struct Fault {
  int Photos = 40;
  int Albums = 1;
  QList<int> Unreadable; // photos whose renditions cannot be read, told first
  // As it stands after "K photos could not be copied: "; empty after Stop, or
  // where every photo is to be copied.
  QString Reason;
  // Before the copy; why the fault cannot be made here, or nothing. The device's root is given.
  std::function<QString(const QString& root)> Prepare = [](const QString&) { return QString(); };
  // Where the device lies, when not on a volume of its own.
  std::function<QString()> Device;
  // Photos counted that the disk may not hold whole: their file or folder
  // could not be flushed, and stayed.
  int Unsettled = 0;
  bool OneAtATime = false;                   // else two workers with eight photos in flight
  std::function<void(int photo)> AfterPhoto; // on the copy's thread, after each photo is told
  std::function<void()> Meanwhile;           // on the test's side while the copy goes on
  std::function<void(const ExportTally&)> Verify = [](const ExportTally&) {};
};

} // namespace

Q_DECLARE_METATYPE(Fault)

class ExportFaultsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PagesWorld> _world;
  std::unique_ptr<PhotoGate> _gate;
  std::unique_ptr<UsedUpDescriptors> _usedUp;
  QStringList _mounts;
  QProcess _faultFs;

  QString MountOrSay(const QString& where, const QByteArray& options) {
    if (!MountTmpfs(where, options))
      return "no tmpfs at " + where + ": " + QString::fromLocal8Bit(strerror(errno));
    _mounts << where;
    return {};
  }

  // Pictures on fsync_fault_fs over a folder of the test's own: the flushes
  // of files whose paths hold `failing` fail (and cannot be removed where
  // they also hold `kept`; of folders where they hold `failingFolder`), and
  // every flush is written to `flushes`. Why it cannot be mounted, or nothing.
  // `more` are further options of fsync_fault_fs (holds).
  QString MountFaultFs(const QString& failing, const QString& flushes, const QString& kept = {},
                       const QString& failingFolder = {}, const QStringList& more = {}) {
#ifdef FSYNC_FAULT_FS
    const QString backing = _world->home.filePath("pictures-backing");
    if (!QDir().mkpath(backing) || !QDir().mkpath(_world->Pictures())) return "no folders for the mount";
    QStringList arguments{backing, _world->Pictures(), "--fail", failing, "--log", flushes};
    if (!kept.isEmpty()) arguments << "--keep" << kept;
    if (!failingFolder.isEmpty()) arguments << "--fail-folder" << failingFolder;
    arguments << more;
    EndWithTest(_faultFs);
    _faultFs.start(QStringLiteral(FSYNC_FAULT_FS), arguments);
    const bool mounted = QTest::qWaitFor(
        [&] { return _faultFs.state() == QProcess::NotRunning || _faultFs.canReadLine(); }, 60000);
    if (!mounted || _faultFs.readLine().trimmed() != "mounted")
      return "fsync_fault_fs did not mount: " + QString::fromLocal8Bit(_faultFs.readAllStandardError());
    _mounts << _world->Pictures();
    return {};
#else
    Q_UNUSED(failing);
    Q_UNUSED(flushes);
    Q_UNUSED(kept);
    Q_UNUSED(failingFolder);
    Q_UNUSED(more);
    return "fsync_fault_fs was not built (no libfuse3)";
#endif
  }

  QString Export() const {
    return _world->Pictures() + "/Snapwick 1";
  }

  // Exports the photos of the noise device of `fault`, which acts after each
  // photo on the copy's thread and meanwhile on the test's side. Two workers
  // with several photos in flight: at most eight run ahead of the one told,
  // so that a fault after photo 2 leaves photos to fail. Each photo begins
  // through `_gate`, which `meanwhile` leaves open.
  PhotoExporterFinishedForm* ExportNoise(const QString& root, const Fault& fault) {
    ShowSummary(root);
    if (!ClickToolbar("tbrHardDrive")) return nullptr;
    auto* exporter = TopPageAs<PhotoExporterForm>();
    if (!exporter) return nullptr;
    exporter->Options.Workers = fault.OneAtATime ? 1 : 2;
    exporter->Options.InFlight = fault.OneAtATime ? 1 : 0;
    exporter->Options.Began = _gate->Hook();
    exporter->AfterPhoto = fault.AfterPhoto;
    if (fault.Meanwhile) fault.Meanwhile();
    _gate->Open();
    PhotoExporterFinishedForm* result = WaitForResult();
    if (!QTest::qWaitFor([&] { return !exporter->Thread1().IsRunning(); }, 60000)) return nullptr;
    return result;
  }

  // The rows' faults. A disk that fills up stops the copy at once; photos that
  // could not be read before are told apart (they come first, so they are
  // known before the disk is full).
  Fault FullDisk(int albums, const QList<int>& unreadable) {
    Fault fault;
    fault.Albums = albums;
    fault.Unreadable = unreadable;
    fault.Reason = "the disk is full.";
    fault.Prepare = [this](const QString&) { return MountOrSay(_world->Pictures(), "size=600k"); };
    fault.Verify = [this](const ExportTally& tally) {
      QVERIFY2(tally.Photos > 0 && tally.Photos < 40, qPrintable(QString::number(tally.Photos)));
      QVERIFY(_world->Log().contains("No space left on device"));
      VerifyMessagesNameAlbumFiles(_world->Log());
      // The log says how many photos the full disk left untried.
      static const QRegularExpression notTried(
          "The copy stopped with \\d+ photos? not tried: [^\\n]*No space left");
      QVERIFY2(_world->Log().contains(notTried), qPrintable(_world->Log()));
      SaveScreenshot("result-page-disk-full");
    };
    return fault;
  }

  // A destination that turns read-only stops the copy at once too. The kernel
  // refuses while a file is open for writing: from photo 2 on, the workers
  // finish what they hold and are held at the start of their next photos, and
  // the disk turns read-only once both are. What they had written by then is
  // what the copy counts, and no more.
  Fault TurnsReadOnly() {
    auto onDisk = std::make_shared<int>(-1);
    Fault fault;
    fault.Albums = 20;
    fault.Reason = "the folder cannot be written to.";
    fault.Prepare = [this](const QString&) { return MountOrSay(_world->Pictures(), "size=50m"); };
    fault.AfterPhoto = [this](int photo) {
      if (photo == 2) _gate->Close();
    };
    fault.Meanwhile = [this, onDisk] {
      QVERIFY(QTest::qWaitFor([&] { return _gate->Waiting() == 2; }, 60000));
      // The files written last stay open for writing until they are flushed,
      // and the kernel refuses the remount meanwhile.
      const QByteArray pictures = QFile::encodeName(_world->Pictures());
      int error = 0;
      QVERIFY(QTest::qWaitFor(
          [&] {
            error = ::mount(nullptr, pictures.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0
                        ? 0
                        : errno;
            return error != EBUSY;
          },
          60000));
      QVERIFY2(error == 0, strerror(error));
      *onDisk = TallyOf(Export()).Photos;
    };
    fault.Verify = [this, onDisk](const ExportTally& tally) {
      QCOMPARE(tally.Photos, *onDisk);
      QVERIFY2(tally.Photos >= 2 && tally.Photos < 40, qPrintable(QString::number(tally.Photos)));
      QVERIFY(_world->Log().contains("Read-only file system"));
      VerifyMessagesNameAlbumFiles(_world->Log());
    };
    return fault;
  }

  // A file whose flush fails is not on the disk: it is taken out of the folder
  // and the count before the result is shown, and told as a photo that could
  // not be written; its album counts only while it holds another photo, and
  // keeps no empty folder. Whatever counts was flushed, and so were the album
  // folders, "Snapwick 1" and, for its entry, Pictures; a folder a file was
  // taken out of is flushed after that. Albums of four photos: 100-103,
  // 104-107, 108-111. Without a thread of their own (`noFlusher`) the workers
  // flush, each as it comes to it.
  Fault FlushFails(const QString& failing, int failed, int albums, bool noFlusher = false) {
    const QString flushes = "flushes.txt";
    Fault fault;
    fault.Photos = 12;
    fault.Albums = 3;
    fault.Reason = "they could not be written (see the log).";
    fault.Prepare = [=, this](const QString&) {
      return MountFaultFs(failing, _world->home.filePath(flushes));
    };
    if (noFlusher)
      fault.Meanwhile = [] { platform::RefuseThreadStarts({ExportWorkerPool::kFlushThread, 1, 0}); };
    fault.Verify = [=, this](const ExportTally& tally) {
      QCOMPARE(tally.Photos, 12 - failed);
      QCOMPARE(tally.Albums, albums);
      QVERIFY2(_world->Log().contains("could not flush " + Export() + "/Noise "), qPrintable(_world->Log()));
      QVERIFY2(_world->Log().contains("Input/output error"), qPrintable(_world->Log()));
      QFile log(_world->home.filePath(flushes));
      QVERIFY(log.open(QIODevice::ReadOnly));
      const QStringList told = QString::fromUtf8(log.readAll()).split('\n');
      for (const QString& file : FilesUnder(Export())) {
        const bool photo = file.endsWith(".jpg");
        QVERIFY2(told.contains((photo ? "fsync /Snapwick 1/" : "fsyncdir /Snapwick 1/") + file),
                 qPrintable(file));
      }
      QVERIFY(told.contains("fsyncdir /Snapwick 1"));
      QVERIFY(told.contains("fsyncdir /"));
      // The files taken out: the probes the disk was asked with (whether it
      // still takes a name and bytes, after a flush failed) go as well.
      const QRegularExpression takenOut("^unlink (?!.*/\\.snapwick-probe-)");
      QCOMPARE(int(told.filter(takenOut).size()), failed);
      for (qsizetype i = 0; i < told.size(); ++i)
        if (takenOut.match(told[i]).hasMatch())
          QVERIFY2(told.indexOf("fsyncdir " + QFileInfo(told[i].mid(7)).path(), i) > i, qPrintable(told[i]));
      if (noFlusher) QVERIFY(platform::ThreadStartsCounted() >= 1);
    };
    return fault;
  }

  // A file whose flush fails and whose removal fails too (a folder that only
  // takes new files) stands on the disk under its name: it counts, as every
  // file there does, and is told as a photo the disk may not hold whole.
  Fault FlushFailsAndTheFileStays() {
    const QString failing = "Noise 2 105.jpg";
    Fault fault;
    fault.Photos = 12;
    fault.Albums = 3;
    fault.Unsettled = 1;
    fault.Prepare = [=, this](const QString&) {
      return MountFaultFs(failing, _world->home.filePath("flushes.txt"), failing);
    };
    fault.Verify = [=, this](const ExportTally& tally) {
      QCOMPARE(tally.Photos, 12);
      QCOMPARE(tally.Albums, 3);
      const QString log = _world->Log();
      QVERIFY2(log.contains("Kept the photo " + failing +
                            ", which may not be whole on the disk: could not flush " + Export() +
                            "/Noise 2/" + failing + " to the disk: Input/output error"),
               qPrintable(log));
      QVERIFY2(log.contains("Operation not permitted"), qPrintable(log));
      QVERIFY2(!log.contains("Took back"), qPrintable(log));
    };
    return fault;
  }

  // An album folder whose flush fails may not list its files on the disk:
  // they stay counted (they are there) and are told, with the folder, as
  // photos the disk may not hold; the others are not.
  Fault FolderFlushFails() {
    Fault fault;
    fault.Photos = 12;
    fault.Albums = 3;
    fault.Unsettled = 4;
    fault.Prepare = [this](const QString&) {
      return MountFaultFs("no file", _world->home.filePath("flushes.txt"), {}, "/Noise 2");
    };
    fault.Verify = [this](const ExportTally& tally) {
      QCOMPARE(tally.Photos, 12);
      QCOMPARE(tally.Albums, 3);
      const QString log = _world->Log();
      QVERIFY2(
          log.contains("Could not flush the folder " + Export() +
                       "/Noise 2 to the disk: Input/output error; 4 photos in it may not be on the disk"),
          qPrintable(log));
    };
    return fault;
  }

  // The device's volume unmounted in the middle of the copy: it stops at once,
  // though its thumbnail file was copied already and could still be read. The
  // photos begun after the unmount wait at their start until the copy has
  // found the device gone by itself; those whose renditions the workers had
  // read before may still be written.
  Fault Unplugged() {
    const auto root = std::make_shared<QString>();
    Fault fault;
    fault.Albums = 20;
    fault.Reason = "the device was disconnected.";
    fault.Device = [this, root] {
      const QString media = _world->home.filePath("media");
      *root = media + "/POD";
      if (!MountOrSay(*root, "size=20m").isEmpty() ||
          !PhotoDbFixture::WriteDeviceTree(*root, NoiseDatabase(40, 20), NoiseFiles()))
        return QString();
      Volumes::SetMediaRoots({media});
      return *root;
    };
    fault.AfterPhoto = [this, root](int photo) {
      if (photo != 2) return;
      QVERIFY(::umount2(QFile::encodeName(*root).constData(), MNT_DETACH) == 0);
      _gate->Close();
    };
    fault.Meanwhile = [this] { QVERIFY(WaitForCopyToStop(*_world, "the device was disconnected")); };
    fault.Verify = [](const ExportTally& tally) {
      QVERIFY2(tally.Photos >= 2 && tally.Photos < 40, qPrintable(QString::number(tally.Photos)));
    };
    return fault;
  }

  // The process out of descriptors after photo 2, as one that opened as many
  // files as it may is, until the last photo is told. What the copy holds
  // between photos (the device files used last, the album folder, the files
  // waiting for their flush) is as much as one photo needs: each photo after
  // 2 is refused once (each opens a device file of its own), comes back once
  // the copy has let go of those, and is copied alone. None is told as
  // unreadable, unwritable, from a device that went away or as refused, in the
  // log the program keeps open from its first line on. One photo at a time: the
  // photo after 2 is not under way yet. (No thread of a new kind starts
  // meanwhile: a sanitizer that checks a type for the first time needs
  // descriptors itself.)
  Fault NoDescriptorsLeft() {
    Fault fault;
    fault.Photos = 8;
    fault.Reason = "too many files are open.";
    fault.OneAtATime = true;
    fault.Device = [this] {
      return _world->AddVolume("Pod", OneFilePerPhotoDatabase(8), OneFilePerPhotoFiles(8, 0x40));
    };
    fault.Prepare = [](const QString&) {
      AppLog::Log(QStringLiteral("A program logs from its start on"));
      return QString();
    };
    fault.AfterPhoto = [this](int photo) {
      if (photo == 2) {
        TellTheSanitizerOfFailedOpens();
        _usedUp = std::make_unique<UsedUpDescriptors>();
        QVERIFY(_usedUp->Taken());
      }
      if (photo == 8) _usedUp.reset();
    };
    fault.Verify = [this](const ExportTally& tally) {
      QCOMPARE(tally.Photos, 8);
      const QString log = _world->Log();
      QVERIFY2(!log.contains("Too many open files"), qPrintable(log));
      QVERIFY2(!log.contains("could not be read") && !log.contains("could not be written") &&
                   !log.contains("disconnected"),
               qPrintable(log));
    };
    return fault;
  }

  // Thread starts the system refuses, from the copy on. Without a single
  // worker the window's copy cannot begin, and says why; with the disk's own
  // thread (started first, to make the export folder), one worker and no
  // other thread of any kind (no flusher, flush helper, file closer or thread
  // for a device call) it copies every photo, slower.
  Fault ThreadsRefused(const char* kind, int first) {
    const bool none = kind != nullptr;
    Fault fault;
    fault.Albums = 4;
    fault.Reason = none ? "the system would not start another thread." : QString();
    fault.Meanwhile = [kind, first] { platform::RefuseThreadStarts({kind, first, 0}); };
    fault.Verify = [this, none, first](const ExportTally& tally) {
      QVERIFY(platform::ThreadStartsCounted() >= first);
      QCOMPARE(tally.Photos, none ? 0 : 40);
      QCOMPARE(_world->Log().contains("The copy stops: the system would not start another thread"), none);
      // A copy that wrote nothing leaves no export folder behind.
      QCOMPARE(QFileInfo::exists(Export()), !none);
    };
    return fault;
  }

  // Stop after photo 2, with photos in flight: the photos written count, and
  // those dropped under way leave nothing.
  Fault Stop() {
    Fault fault;
    fault.Albums = 4;
    fault.AfterPhoto = [](int photo) {
      if (photo == 2) ClickToolbar("tbrStop"), ClickToolbar("tbrStop");
    };
    fault.Verify = [](const ExportTally& tally) {
      QVERIFY2(tally.Photos >= 2 && tally.Photos < 40, qPrintable(QString::number(tally.Photos)));
    };
    return fault;
  }

private slots:
  void init() {
    _world = std::make_unique<PagesWorld>();
    _gate = std::make_unique<PhotoGate>();
  }
  void cleanup() {
    platform::AllowThreadStarts();
    _usedUp.reset();
    // A volume mounted during the copy is looked at for an iPod on a thread
    // that holds it busy until its answer is back.
    const bool checked = QTest::qWaitFor(VolumeChecksAnswered, 60000);
    // The pages first: a folder they hold open keeps a file system that is
    // unmounted alive, and a FUSE file system ends only once nothing uses it.
    MainWindowFWS::DestroyInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QString& where : _mounts)
      ::umount2(QFile::encodeName(where).constData(), MNT_DETACH);
    _mounts.clear();
    if (_faultFs.state() != QProcess::NotRunning && !_faultFs.waitForFinished(60000)) {
      _faultFs.kill();
      _faultFs.waitForFinished(60000);
    }
    _gate.reset();
    _world.reset();
    Volumes::SetMediaRoots({"/media", "/run/media", "/mnt"});
    QVERIFY2(checked, "a volume's iPod check never answered");
  }

  // Whatever the fault, the result counts the files on the disk, every one of
  // them whole, and no album folder without a photo; the lines under it count
  // the others, under the fault's reason (after those that could not be read).
  void countIsTheFilesOnTheDisk_data() {
    QTest::addColumn<Fault>("fault");
    QTest::newRow("full disk, one album") << FullDisk(1, {});
    QTest::newRow("full disk, twenty albums of two photos") << FullDisk(20, {});
    QTest::newRow("full disk after two photos that could not be read") << FullDisk(4, {0, 1});
    QTest::newRow("destination turns read-only") << TurnsReadOnly();
    QTest::newRow("flush fails in the first album, as the copy leaves it")
        << FlushFails("Noise 1 102.jpg", 1, 3);
    QTest::newRow("flush fails in the last album, at the end") << FlushFails("Noise 3 110.jpg", 1, 3);
    QTest::newRow("flush fails for every photo of an album") << FlushFails("Noise 2 ", 4, 2);
    QTest::newRow("flush fails with the workers flushing (no flusher thread)")
        << FlushFails("Noise 2 105.jpg", 1, 3, true);
    QTest::newRow("flush fails and the file cannot be removed") << FlushFailsAndTheFileStays();
    QTest::newRow("an album folder's flush fails") << FolderFlushFails();
    QTest::newRow("device unplugged") << Unplugged();
    QTest::newRow("no descriptor left") << NoDescriptorsLeft();
    QTest::newRow("no thread for a worker") << ThreadsRefused(ExportWorkerPool::kWorkerThread, 1);
    QTest::newRow("no thread but the disk's and the first worker") << ThreadsRefused(nullptr, 3);
    QTest::newRow("Stop") << Stop();
  }
  void countIsTheFilesOnTheDisk() {
    QFETCH(Fault, fault);
    const QString root =
        fault.Device
            ? fault.Device()
            : _world->AddVolume("Pod", FaultyNoiseDatabase(fault.Photos, fault.Albums, fault.Unreadable),
                                NoiseFiles());
    QVERIFY(!root.isEmpty());
    const QString why = fault.Prepare(root);
    if (!why.isEmpty()) QSKIP(qPrintable(why));
    PhotoExporterFinishedForm* result = ExportNoise(root, fault);
    QVERIFY(result);
    const ExportTally tally = TallyOf(Export());
    QCOMPARE(result->txtProgress()->Text(), CopiedLine(tally));
    QCOMPARE(tally.EmptyAlbums, 0);
    const int unreadable = int(fault.Unreadable.size());
    const int missing = fault.Photos - unreadable - tally.Photos;
    QStringList lines;
    if (unreadable) lines << NotCopiedLine(unreadable, "they could not be read (see the log).");
    if (missing)
      lines << (fault.Reason.isEmpty() ? StoppedLine(missing) : NotCopiedLine(missing, fault.Reason));
    if (fault.Unsettled) lines << UnsettledLine(fault.Unsettled);
    QCOMPARE(result->txtDetail()->Text(), lines.join('\n'));
    QCOMPARE(DamagedFiles(Export()), QStringList{});
    fault.Verify(tally);
  }

  // The destination stops answering in the middle of the copy (fsync_fault_fs
  // holds a call): the page says the device is not answering, and Stop brings
  // the result page while the disk still holds the call. The count is the
  // files on the disk, whole; a file whose flush got no answer is counted and
  // told as one the disk may not hold whole. The hold is released before
  // anything waits for the copy's threads (the kernel ends no thread inside
  // a held call), whatever the row's outcome.
  // Every kind of call the copy makes to the disk copied to, held where the
  // copy makes it: the export folder (looked for, made), an album folder
  // (made, opened, looked at, flushed), a photo (created, written, put in
  // place, flushed), and the end (the export folder's flush). The window
  // never waits for the disk: its event loop keeps turning; the page says
  // that the disk copied to is not answering, Stop brings the result page
  // while the disk still holds the call, and once the disk answers the count
  // told is the whole files on it. A complete copy whose last flush hangs
  // ends by itself once the disk's patience ran out, its photos told as ones
  // the disk may not hold whole.
  void destinationStopsAnswering_data() {
    QTest::addColumn<QStringList>("hold");
    QTest::addColumn<bool>("stop");
    const QList<std::tuple<const char*, QStringList>> held{
        {"export folder looked for", {"--hold", "getattr", "--hold-path", "/Snapwick 1"}},
        {"export folder made", {"--hold", "mkdir", "--hold-path", "/Snapwick 1"}},
        {"album folder made", {"--hold", "mkdir", "--hold-path", "/Snapwick 1/"}},
        {"album folder opened", {"--hold", "open", "--hold-path", "/Snapwick 1/Noise"}},
        {"album folder looked at", {"--hold", "getattr", "--hold-path", "/Snapwick 1/Noise"}},
        {"album folder flushed", {"--hold", "fsyncdir", "--hold-path", "/Snapwick 1/Noise"}},
        {"photo created", {"--hold", "create"}},
        {"photo 3 written", {"--hold-at", "3"}},
        {"photo put in place", {"--hold", "rename"}},
        {"photo flushed", {"--hold", "fsync"}},
    };
    for (const auto& [where, hold] : held)
      QTest::addRow("%s, Stop", where) << hold << true;
    QTest::newRow("export folder flushed at the end, no Stop")
        << QStringList{"--hold-folder", "/Snapwick 1"} << false;
  }
  void destinationStopsAnswering() {
    QFETCH(QStringList, hold);
    QFETCH(bool, stop);
    const int photos = 40;
    const QString root = _world->AddVolume("Pod", FaultyNoiseDatabase(photos, 1, {}), NoiseFiles());
    QVERIFY(!root.isEmpty());
    const QString release = _world->home.filePath("release");
    const QString log = _world->home.filePath("flushes.txt");
    const QString why = MountFaultFs("no file", log, {}, {}, hold + QStringList{"--release", release});
    if (!why.isEmpty()) QSKIP(qPrintable(why));
    const auto releaseHold = [&] { ReleaseHeldCalls(release, _faultFs); };
    const auto released = qScopeGuard(releaseHold);
    const auto holds = [&] {
      QFile lines(log);
      return lines.open(QIODevice::ReadOnly) && ("\n" + lines.readAll()).contains("\nheld ");
    };
    ShowSummary(root);
    const LoopStalls stalls;
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    exporter->Options.Workers = 2;
    QVERIFY2(QTest::qWaitFor(holds, 60000), "the disk was never asked for the call it holds");
    QVERIFY2(QTest::qWaitFor([&] { return exporter->NotAnswering()->isVisible(); }, 60000),
             "the page never said that the disk is not answering");
    QCOMPARE(exporter->NotAnswering()->text(), NotAnsweringLine::DiskText);
    if (stop) QVERIFY(ClickToolbar("tbrStop"));
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    // The result came while the disk still held its call, and the window
    // answered all along (a window that waited for the disk would show a gap
    // as long as the hold; a busy machine shows far shorter ones).
    QVERIFY(!QFile::exists(release));
    qInfo("the event loop went %lld ms at most without turning", qlonglong(stalls.Longest()));
    QVERIFY2(stalls.Longest() < 1000, qPrintable(QString::number(stalls.Longest())));
    const QString told = result->txtProgress()->Text();
    const QString detail = result->txtDetail()->Text();
    if (!stop) QVERIFY2(detail.contains("may not be whole on the disk"), qPrintable(detail));
    // Once the disk answers, the calls left behind end and leave nothing
    // half-written, and a file put in place after the copy gave up on the
    // disk goes again.
    releaseHold();
    QVERIFY(QTest::qWaitFor([&] { return DamagedFiles(_world->Pictures()).isEmpty(); }, 60000));
    QTRY_COMPARE_WITH_TIMEOUT(CopiedLine(TallyOf(Export())), told, 60000);
    // A copy that wrote nothing leaves no folder, once the disk answers.
    if (told == CopiedLine({})) QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(Export()), 60000);
    QVERIFY(_world->Uncaught.isEmpty());
  }

  // The program quits (its pages go, as the quit deletes them) while the disk
  // holds the making of the export folder or a photo's file. The end waits
  // for what the copy left to other threads only while the disk answers: held
  // on, the disk is left with its call; answering, it is left with no empty
  // folder and no file but whole photos.
  void quitWhileTheDiskHolds_data() {
    QTest::addColumn<QStringList>("hold");
    QTest::addColumn<bool>("answers"); // the disk answers as the program ends
    const QList<std::tuple<const char*, QStringList>> held{
        {"export folder made", {"--hold", "mkdir", "--hold-path", "/Snapwick 1"}},
        {"photo created", {"--hold", "create"}},
        {"photo put in place", {"--hold", "rename"}},
    };
    for (const auto& [where, hold] : held) {
      QTest::addRow("%s, the disk answers", where) << hold << true;
      QTest::addRow("%s, the disk holds on", where) << hold << false;
    }
  }
  void quitWhileTheDiskHolds() {
    QFETCH(QStringList, hold);
    QFETCH(bool, answers);
    const QString root = _world->AddVolume("Pod", FaultyNoiseDatabase(12, 1, {}), NoiseFiles());
    QVERIFY(!root.isEmpty());
    const QString release = _world->home.filePath("release");
    const QString log = _world->home.filePath("flushes.txt");
    const QString why = MountFaultFs("no file", log, {}, {}, hold + QStringList{"--release", release});
    if (!why.isEmpty()) QSKIP(qPrintable(why));
    const auto released = qScopeGuard([&] { ReleaseHeldCalls(release, _faultFs); });
    const auto holds = [&] {
      QFile lines(log);
      return lines.open(QIODevice::ReadOnly) && ("\n" + lines.readAll()).contains("\nheld ");
    };
    ShowSummary(root);
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    exporter->Options.Workers = 2;
    QVERIFY2(QTest::qWaitFor(holds, 60000), "the disk was never asked for the call it holds");
    QElapsedTimer ending;
    ending.start();
    MainWindowFWS::DestroyInstance();
    if (answers) ReleaseHeldCalls(release, _faultFs);
    // Held on, what the copy left stays for the disk to answer: the end stops waiting for it.
    QCOMPARE(platform::ProgramEndWaits::AwaitAll(kEndWaitMs), answers);
    qInfo("the end waited %lld ms", ending.elapsed());
    if (!answers) {
      // The end did not wait for the disk: it still holds the call.
      QVERIFY(!QFile::exists(release));
      return;
    }
    QCOMPARE(DamagedFiles(_world->Pictures()), QStringList{});
    const ExportTally tally = TallyOf(Export());
    QCOMPARE(tally.EmptyAlbums, 0);
    QCOMPARE(QFileInfo::exists(Export()), tally.Photos > 0);
    QVERIFY(_world->Uncaught.isEmpty());
  }

  // Copies made again and again while the disk holds the writes of the first
  // (each stopped, and Back to the summary): the threads the disk holds are
  // those of the first copy; every later copy waits behind them, says that
  // the disk is not answering, and starts no worker, nor any thread that
  // stays.
  void copiesBehindAHeldDiskStartNoThread() {
    const QString root = _world->AddVolume("Pod", FaultyNoiseDatabase(40, 1, {}), NoiseFiles());
    QVERIFY(!root.isEmpty());
    const QString release = _world->home.filePath("release");
    const QString log = _world->home.filePath("flushes.txt");
    const QString why = MountFaultFs("no file", log, {}, {}, {"--hold", "write", "--release", release});
    if (!why.isEmpty()) QSKIP(qPrintable(why));
    const auto released = qScopeGuard([&] { ReleaseHeldCalls(release, _faultFs); });
    const auto threads = [] {
      return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    };
    ShowSummary(root);
    QList<int> during;
    for (int copy = 1; copy <= 4; ++copy) {
      QVERIFY(ClickToolbar("tbrHardDrive"));
      auto* exporter = TopPageAs<PhotoExporterForm>();
      QVERIFY(exporter);
      exporter->Options.Workers = 2;
      QVERIFY2(QTest::qWaitFor([&] { return exporter->NotAnswering()->isVisible(); }, 60000),
               qPrintable(QStringLiteral("copy %1 never said that the disk is not answering").arg(copy)));
      QCOMPARE(exporter->NotAnswering()->text(), NotAnsweringLine::DiskText);
      during << threads();
      QVERIFY(ClickToolbar("tbrStop"));
      QVERIFY(WaitForResult());
      QVERIFY(ClickToolbar("tbrBack"));
      QVERIFY(TopPageAs<winBasic>());
    }
    QVERIFY(!QFile::exists(release));
    // The later copies find the first one's threads where the disk holds them,
    // and add none that stays (a thread or two of the program's own may come
    // and go meanwhile; a copy that started workers would add at least two).
    QStringList counts;
    for (const int count : during)
      counts << QString::number(count);
    QVERIFY2(during.last() <= during.first() + 2,
             qPrintable("threads during each copy: " + counts.join(", ")));
    QVERIFY(_world->Uncaught.isEmpty());
  }

  // Another file system comes to the device's folder, of the same name, in the
  // middle of the copy: the copy stops as for an unplugged device at the next
  // photo, whose file it would have opened there, and every photo it wrote is
  // the device's own.
  // With a watch on the device's folder and without one (inotify refused).
  void deviceFolderTakenByAnotherFileSystem_data() {
    QTest::addColumn<bool>("unmountFirst");
    QTest::addColumn<bool>("watch");
    for (const bool watch : {true, false}) {
      const char* way = watch ? "watch" : "no watch";
      QTest::addRow("%s: mounted over it", way) << false << watch;
      QTest::addRow("%s: unmounted, another mounted in its place", way) << true << watch;
    }
  }
  void deviceFolderTakenByAnotherFileSystem() {
    QFETCH(bool, unmountFirst);
    QFETCH(bool, watch);
    const InotifyForCase inotify(watch);
    if (!inotify.WhyNot().isEmpty()) QSKIP(qPrintable(inotify.WhyNot()));
    const QString media = _world->home.filePath("media");
    const QString root = media + "/bob/SHARED", intruder = _world->home.filePath("intruder/SHARED");
    QVERIFY(MountTmpfs(root, "size=20m"));
    _mounts << root;
    QVERIFY(PhotoDbFixture::WriteDeviceTree(root, OneFilePerPhotoDatabase(8), OneFilePerPhotoFiles(8, 0xE0)));
    QVERIFY(
        PhotoDbFixture::WriteDeviceTree(intruder, OneFilePerPhotoDatabase(8), OneFilePerPhotoFiles(8, 0x10)));
    Volumes::SetMediaRoots({media});
    Volumes::Register(intruder);
    const QHash<int, QImage> own = TripPicturesOf(root), other = TripPicturesOf(intruder);
    Volumes::Unregister(intruder);
    const QByteArray target = QFile::encodeName(root);
    winBasic* summary = ShowSummary(root);
    QVERIFY(summary && summary->Device());
    const auto* files = dynamic_cast<const StandardFileSystem*>(summary->Device()->FileSystem().get());
    QVERIFY(files && files->Volume());
    QCOMPARE(files->Volume()->Watched(), watch);
    auto* exporter = CopyOnePhotoAtATime(2, [&] {
      // The copy holds the files it has opened: the mount can only be detached.
      if (unmountFirst) QVERIFY(::umount2(target.constData(), MNT_DETACH) == 0);
      QVERIFY(MountTmpfs(root, "size=20m"));
      _mounts << root;
      QVERIFY(PagesWorld::CopyTree(intruder, root));
    });
    QVERIFY(exporter);
    VerifyEndedByFault(WaitForResult(), Export(), 2, 8, "the device was disconnected.");
    QTRY_VERIFY(!exporter->Thread1().IsRunning());
    QCOMPARE(TripPhotosAreFrom(Export(), own, other), QString());
  }
};

int main(int argc, char** argv) {
  // A disk that shows no sign of work is given up on after a few seconds,
  // not the real twenty: the rows that hold a call take seconds.
  qputenv("SNAPWICK_DISK_PATIENCE_MS", "8000");
  // A user namespace of its own holds the inotify limit that the rows without
  // a watch lower.
  const QString refused = PrivateMounts::EnterInProcess(PrivateMounts::Users::Own);
  if (!refused.isEmpty()) return PrivateMounts::Skip(refused);
  QApplication app(argc, argv);
  ExportFaultsTest test;
  return PrivateMounts::Run(test, argc, argv);
}

#include "tst_export_faults.moc"
