// The headless exporter as a process, its device's volume unmounted or replaced
// in the middle of its photos. The volume is slowfs, a FUSE view of a device
// tree, in a private mount namespace that the test enters before anything
// else; slowfs holds every operation from the first one on a chosen photo's
// file on, so the change always finds the run at that photo, however fast it
// got there. A lost device is told as the result page tells it, never as
// damage, the exit status says that photos were not copied, and the count is
// the files on the disk, each the device's own photo. A termination signal
// ends the exporter while its device holds it, with nothing left behind. A
// destination that stops answering (fsync_fault_fs holds a call) ends the
// exporter all the same, told; a termination signal meanwhile leaves nothing
// of the run on it where it answers before the process ends, and names what
// may stay where it does not.

#include "ChildOfTest.h"
#include "ExporterRun.h"
#include "FirstThreadEnded.h"
#include "PrivateMounts.h"
#include "ReleaseHeldCalls.h"
#include "SlowFsMount.h"

#include <PhotoDbFixture.h>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr int kPhotos = 12;
constexpr int kHeldAt = 4; // the photo, from 0, at whose file the run is held
constexpr int kDeadlineMs = 60000;
// The exporter's patience with a disk that shows no sign of work, in the rows
// that do not take the real one.
constexpr int kPatienceMs = 4000;

// The photos an export wrote, by file name, and their bytes.
QHash<QString, QByteArray> PhotosIn(const QString& out) {
  QHash<QString, QByteArray> photos;
  for (const QFileInfo& file : QDir(out + QStringLiteral("/Trip")).entryInfoList({"*.jpg"}, QDir::Files)) {
    QFile photo(file.filePath());
    photos.insert(file.fileName(), photo.open(QIODevice::ReadOnly) ? photo.readAll() : QByteArray());
  }
  return photos;
}

// The working copies and hidden files (written under a hidden name) under `folder`.
QStringList LeftBehind(const QString& folder) {
  QStringList left;
  QDirIterator all(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDirIterator::Subdirectories);
  while (all.hasNext()) {
    const QString name = QFileInfo(all.next()).fileName();
    if (name.startsWith(u'.') || name.startsWith(QStringLiteral("photodb_export-"))) left << name;
  }
  return left;
}

// The folders under `folder` (itself included) that hold nothing.
QStringList EmptyFoldersUnder(const QString& folder) {
  QStringList empty;
  QDirIterator all(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (all.hasNext()) {
    const QString path = all.next();
    if (QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      empty << path;
  }
  return empty;
}

// What the exporter printed so far, added to `out` and `errors`.
void ReadFrom(QProcess& exporter, QByteArray& out, QByteArray& errors) {
  out += exporter.readAllStandardOutput();
  errors += exporter.readAllStandardError();
}

// Whether the exporter said that its disk is not answering, while it still runs.
bool AwaitNotAnswering(QProcess& exporter, QByteArray& out, QByteArray& errors) {
  return QTest::qWaitFor(
             [&] {
               ReadFrom(exporter, out, errors);
               return errors.contains("is not answering") || exporter.state() == QProcess::NotRunning;
             },
             kDeadlineMs) &&
         exporter.state() != QProcess::NotRunning;
}

// The disk copied to: fsync_fault_fs over a folder of the test's, mounted
// while it lives, holding the calls `hold` asks for until Release.
class HeldDisk {
public:
  HeldDisk(const QTemporaryDir& dir, const QStringList& hold)
      : _point(dir.filePath("disk")), _release(dir.filePath("release")), _log(dir.filePath("disk.log")) {
#ifdef FSYNC_FAULT_FS
    const QString backing = dir.filePath("backing");
    if (!QDir().mkpath(backing) || !QDir().mkpath(_point)) {
      _why = "no folders for the mount";
      return;
    }
    EndWithTest(_driver);
    _driver.start(QStringLiteral(FSYNC_FAULT_FS),
                  QStringList{backing, _point, "--log", _log, "--release", _release} + hold);
    const bool said = QTest::qWaitFor(
        [&] { return _driver.state() == QProcess::NotRunning || _driver.canReadLine(); }, kDeadlineMs);
    if (!said || _driver.readLine().trimmed() != "mounted")
      _why = "fsync_fault_fs did not mount: " + QString::fromLocal8Bit(_driver.readAllStandardError());
#else
    Q_UNUSED(hold);
    _why = "fsync_fault_fs was not built (no libfuse3)";
#endif
  }
  ~HeldDisk() {
    Release();
    ::umount2(QFile::encodeName(_point).constData(), MNT_DETACH);
    if (_driver.state() != QProcess::NotRunning && !_driver.waitForFinished(kDeadlineMs)) _driver.kill();
    _driver.waitForFinished(kDeadlineMs);
  }
  HeldDisk(const HeldDisk&) = delete;
  HeldDisk& operator=(const HeldDisk&) = delete;

  // Why it could not be mounted, or nothing.
  const QString& WhyNot() const {
    return _why;
  }
  const QString& Point() const {
    return _point;
  }
  QString Out() const {
    return _point + QStringLiteral("/out");
  }
  // Whether a call has come to a hold.
  bool Held() const {
    QFile log(_log);
    return log.open(QIODevice::ReadOnly) && ("\n" + log.readAll()).contains("\nheld ");
  }
  void Release() {
    ReleaseHeldCalls(_release, _driver);
  }
  bool Released() const {
    return QFile::exists(_release);
  }

private:
  QString _point, _release, _log, _why;
  QProcess _driver;
};

// A device tree seen through slowfs at `root` while it lives, every operation
// held from the first one on the file of photo `heldAt` until Release. With
// `interruptible`, a held operation ends when the process that asked for it
// ends, as a driver's wait ends for a killed task.
class HeldDevice {
public:
  HeldDevice(const QString& home, const QString& tree, const QString& root, bool interruptible = false,
             int heldAt = kHeldAt)
      : _home(home), _mount(tree, root,
                            QStringList{"log=" + LogFile(), "hold=" + HoldFile(),
                                        QStringLiteral("hold_at=/Photos/Thumbs/P%1.ithmb").arg(heldAt),
                                        "entry_timeout=0", "attr_timeout=0", "negative_timeout=0"} +
                                (interruptible ? QStringList{"interruptible"} : QStringList{}),
                            kDeadlineMs) {}
  ~HeldDevice() { Release(); }
  HeldDevice(const HeldDevice&) = delete;
  HeldDevice& operator=(const HeldDevice&) = delete;

  bool Mounted() const { return _mount.Mounted(); }
  // Whether an operation waits at the hold.
  bool Holds() const {
    QFile log(LogFile());
    const QByteArray lines = log.open(QIODevice::ReadOnly) ? "\n" + log.readAll() : QByteArray();
    return lines.contains("\nheld ");
  }
  void Release() const { QFile::remove(HoldFile()); }

private:
  QString LogFile() const { return _home + QStringLiteral("/slowfs.log"); }
  QString HoldFile() const { return _home + QStringLiteral("/hold"); }

  QString _home;
  SlowFsMount _mount;
};

// Mounts made over the device's folder, taken off again, the newest first.
class BindMounts {
public:
  ~BindMounts() {
    for (qsizetype i = _made.size() - 1; i >= 0; --i)
      ::umount2(QFile::encodeName(_made[i]).constData(), MNT_DETACH);
  }
  bool Bind(const QString& from, const QString& to) {
    if (::mount(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(), nullptr, MS_BIND,
                nullptr) != 0)
      return false;
    _made << to;
    return true;
  }

private:
  QStringList _made;
};

} // namespace

class ExporterDeviceLossTest : public QObject {
  Q_OBJECT

  QTemporaryDir _trees;
  QHash<QString, QByteArray> _own, _other; // the photos of each device, exported undisturbed
  std::unique_ptr<QTemporaryDir> _dir;

  QString Tree(const QString& name) const { return _trees.filePath(name); }
  QString Path(const QString& relative) const { return _dir->filePath(relative); }

  // What is wrong with the photos under `out`: each must be the own device's
  // photo of its name, never the other's; nothing when all are.
  QString PhotosAreTheOwn(const QString& out) const {
    const QHash<QString, QByteArray> written = PhotosIn(out);
    for (auto it = written.cbegin(); it != written.cend(); ++it)
      if (it.value() != _own.value(it.key()) || it.value() == _other.value(it.key()))
        return it.key() + QStringLiteral(" is not the own device's photo");
    return {};
  }

  // The exporter copying the own device onto `disk` with two workers (the
  // photos are not done on its own thread), with a patience of `patienceMs`
  // (0: the real one).
  void StartOnHeldDisk(QProcess& exporter, const HeldDisk& disk, int patienceMs) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LeakSanitizer's check at the end would wait for the thread the disk holds.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    environment.insert("TMPDIR", Path("tmp"));
    if (patienceMs > 0) environment.insert("SNAPWICK_DISK_PATIENCE_MS", QString::number(patienceMs));
    exporter.setProcessEnvironment(environment);
    exporter.start(QStringLiteral(PHOTODB_EXPORT), {Tree("own"), disk.Out(), "--jobs", "2"});
  }

  QHash<QString, QByteArray> ExportedUndisturbed(const QString& tree) {
    QProcess exporter;
    StartExporter(exporter, {tree, tree + "-photos"}, _trees.path());
    const ExporterRan ran = WaitForExporter(exporter, kDeadlineMs);
    if (ran.Status != 0) qWarning("%s", qPrintable(ran.Errors));
    return PhotosIn(tree + "-photos");
  }

private slots:
  void initTestCase() {
    using namespace PhotoDbFixture;
    QVERIFY(
        WriteDeviceTree(Tree("own"), OneFilePerPhotoDatabase(kPhotos), OneFilePerPhotoFiles(kPhotos, 0xE0)));
    QVERIFY(WriteDeviceTree(Tree("other"), OneFilePerPhotoDatabase(kPhotos),
                            OneFilePerPhotoFiles(kPhotos, 0x10)));
    _own = ExportedUndisturbed(Tree("own"));
    _other = ExportedUndisturbed(Tree("other"));
    QCOMPARE(_own.size(), kPhotos);
    QCOMPARE(_other.size(), kPhotos);
    for (auto it = _own.cbegin(); it != _own.cend(); ++it)
      QVERIFY(it.value() != _other.value(it.key()));
  }
  void init() {
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(Path("tmp")));
  }
  void cleanup() { _dir.reset(); }

  void deviceLostInTheMiddle_data() {
    QTest::addColumn<QStringList>("change"); // while the run is held at photo kHeldAt
    QTest::addColumn<bool>("lost");
    QTest::newRow("left as it is") << QStringList{} << false;
    QTest::newRow("unmounted") << QStringList{"unmount"} << true;
    QTest::newRow("unmounted, another mounted in its place") << QStringList{"unmount", "mount other"} << true;
    QTest::newRow("another mounted over it") << QStringList{"mount other"} << true;
  }
  void deviceLostInTheMiddle() {
    QFETCH(QStringList, change);
    QFETCH(bool, lost);
    const QString root = Path("media/POD");
    HeldDevice device(_dir->path(), Tree("own"), root);
    QVERIFY(device.Mounted());
    BindMounts mounts;
    QProcess exporter;
    StartExporter(exporter, {root, Path("out"), "--jobs", "1"}, Path("tmp"));
    QVERIFY(QTest::qWaitFor([&] { return device.Holds(); }, kDeadlineMs));
    for (const QString& step : change) {
      // The run holds files of the device open: its mount can only be detached.
      if (step == "unmount") QVERIFY(::umount2(QFile::encodeName(root).constData(), MNT_DETACH) == 0);
      if (step == "mount other") QVERIFY(mounts.Bind(Tree("other"), root));
    }
    device.Release();
    const ExporterRan ran = WaitForExporter(exporter, kDeadlineMs);

    const int written = int(PhotosIn(Path("out")).size());
    QVERIFY2(ran.Out.startsWith(QStringLiteral("photos %1 albums %2 ").arg(written).arg(written > 0 ? 1 : 0)),
             qPrintable(ran.Out + ran.Errors));
    QCOMPARE(PhotosAreTheOwn(Path("out")), QString());
    if (!lost) {
      QCOMPARE(ran.Status, 0);
      QCOMPARE(written, kPhotos);
      return;
    }
    QCOMPARE(ran.Status, 1);
    // The file of the photo held at may have been opened before the change,
    // and then it is the device's own; no later one is read.
    QVERIFY2(written <= kHeldAt + 1, qPrintable(QString::number(written)));
    const QStringList lines = ran.Errors.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.contains(QStringLiteral("%1 photos could not be copied: the device was disconnected.")
                                .arg(kPhotos - written)),
             qPrintable(ran.Errors));
    QVERIFY2(lines.filter(QStringLiteral("could not be copied")).size() == 1, qPrintable(ran.Errors));
  }

  // The disk copied to stops answering at one kind of call, wherever the
  // copy makes it: OUT-DIR made, an album folder made, a photo written, put
  // in place or flushed, the export folder's flush at the end. The exporter
  // says on standard error that the disk is not answering, gives up on it
  // after its patience (a few seconds here, SNAPWICK_DISK_PATIENCE_MS; one
  // row the real twenty), prints its count line while the disk still holds
  // the call, and once the disk lets its thread go ends with status 1 and
  // "did not answer"; the count it printed is the files on the disk then (a
  // file or folder the disk made after the give-up goes again), and no
  // hidden file, probe or empty folder of the run stays. The kernel ends no
  // process with a thread inside a held call: the hold is released (on every
  // path) before the test waits for the exporter to end.
  void destinationStopsAnswering_data() {
    QTest::addColumn<QStringList>("hold");
    QTest::addColumn<int>("patienceMs"); // 0: the real one
    const QList<std::tuple<const char*, QStringList>> held{
        {"OUT-DIR made", {"--hold", "mkdir", "--hold-path", "/out"}},
        {"album folder made", {"--hold", "mkdir", "--hold-path", "/out/"}},
        {"photo 3 written", {"--hold-at", "3"}},
        {"photo put in place", {"--hold", "rename"}},
        {"photo flushed", {"--hold", "fsync"}},
        {"export folder flushed at the end", {"--hold-folder", "/out"}},
    };
    for (const auto& [where, hold] : held)
      QTest::addRow("%s", where) << hold << kPatienceMs;
    QTest::newRow("photo flushed, the real patience") << QStringList{"--hold", "fsync"} << 0;
  }
  void destinationStopsAnswering() {
    QFETCH(QStringList, hold);
    QFETCH(int, patienceMs);
    HeldDisk disk(*_dir, hold);
    if (!disk.WhyNot().isEmpty()) QSKIP(qPrintable(disk.WhyNot()));
    QProcess exporter;
    StartOnHeldDisk(exporter, disk, patienceMs);
    const auto released = qScopeGuard([&] { disk.Release(); });
    QByteArray out, errors;
    QVERIFY2(AwaitNotAnswering(exporter, out, errors), errors.constData());
    QVERIFY(disk.Held());
    QElapsedTimer held;
    held.start();
    // Its count line comes once it gave up, while the disk still holds the call.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   ReadFrom(exporter, out, errors);
                   return out.contains("photos ") || exporter.state() == QProcess::NotRunning;
                 },
                 kDeadlineMs),
             "the exporter waited for the disk");
    qInfo("the count line came %lld ms after the disk was told as not answering", held.elapsed());
    QVERIFY(!disk.Released());
    disk.Release();
    QVERIFY2(exporter.waitForFinished(kDeadlineMs), "the exporter did not end once the disk answered");
    ReadFrom(exporter, out, errors);
    QCOMPARE(exporter.exitStatus(), QProcess::NormalExit);
    QCOMPARE(exporter.exitCode(), 1);
    QVERIFY2(errors.contains("did not answer"), errors.constData());
    const int written = int(PhotosIn(disk.Out()).size());
    QVERIFY2(out.startsWith(QStringLiteral("photos %1 ").arg(written).toUtf8()), out.constData());
    QCOMPARE(LeftBehind(disk.Point()), QStringList());
    QCOMPARE(EmptyFoldersUnder(disk.Point()), QStringList());
    // A copy that wrote nothing leaves nothing behind.
    if (written == 0) QVERIFY(!QFileInfo::exists(disk.Out()));
  }

  // A termination signal while the disk holds a call ends the copy at once:
  // it asks nothing more of the disk and prints no count line. Where the
  // disk answers before the process ends, nothing of the run stays on it: no
  // hidden file (with or without a photo's data in it), no probe, no empty
  // folder. Where it does not, what may stay is named on standard error, and
  // the signal ends the process all the same, as soon as the kernel lets go
  // of the thread the disk holds.
  void signalWhileTheDiskHolds_data() {
    QTest::addColumn<QStringList>("hold");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("answers"); // the disk answers right after the signal
    const QList<std::tuple<const char*, QStringList, int>> held{
        {"photo 3 written, SIGTERM", {"--hold-at", "3"}, SIGTERM},
        {"photo put in place, SIGHUP", {"--hold", "rename"}, SIGHUP},
        {"album folder made, SIGINT", {"--hold", "mkdir", "--hold-path", "/out/"}, SIGINT},
        {"OUT-DIR made, SIGTERM", {"--hold", "mkdir", "--hold-path", "/out"}, SIGTERM},
    };
    for (const auto& [where, hold, signal] : held) {
      QTest::addRow("%s, the disk answers then", where) << hold << signal << true;
      QTest::addRow("%s, the disk does not answer", where) << hold << signal << false;
    }
  }
  void signalWhileTheDiskHolds() {
    QFETCH(QStringList, hold);
    QFETCH(int, signal);
    QFETCH(bool, answers);
    HeldDisk disk(*_dir, hold);
    if (!disk.WhyNot().isEmpty()) QSKIP(qPrintable(disk.WhyNot()));
    QProcess exporter;
    StartOnHeldDisk(exporter, disk, kPatienceMs);
    const auto released = qScopeGuard([&] { disk.Release(); });
    QByteArray out, errors;
    QVERIFY2(AwaitNotAnswering(exporter, out, errors), errors.constData());
    const qint64 pid = exporter.processId();
    QVERIFY(pid > 0);
    ::kill(pid_t(pid), signal);
    if (answers) disk.Release();
    // Acted on at once: the process has ended but for the thread the disk holds.
    QVERIFY2(QTest::qWaitFor([&] { return FirstThreadEnded(pid_t(pid)); }, kDeadlineMs),
             "the signal waited for the disk");
    QCOMPARE(disk.Released(), answers);
    disk.Release();
    QVERIFY(exporter.state() == QProcess::NotRunning || exporter.waitForFinished(kDeadlineMs));
    ReadFrom(exporter, out, errors);
    QCOMPARE(exporter.exitStatus(), QProcess::CrashExit);
    QCOMPARE(exporter.exitCode(), signal);
    QCOMPARE(out, QByteArray());
    const QStringList left = LeftBehind(disk.Point());
    if (answers) {
      QCOMPARE(left, QStringList());
      QCOMPARE(EmptyFoldersUnder(disk.Point()), QStringList());
      if (PhotosIn(disk.Out()).isEmpty()) QVERIFY(!QFileInfo::exists(disk.Out()));
      return;
    }
    for (const QString& name : left)
      QVERIFY2(errors.contains(name.toUtf8()), qPrintable(name + " was not named: " + errors));
    if (!left.isEmpty() || !EmptyFoldersUnder(disk.Point()).isEmpty())
      QVERIFY2(errors.contains("did not answer, so these may stay on it: "), errors.constData());
  }

  // A copy whose photos were all written and flushed (or told as not) is
  // told as it ended, whatever its clean-up meets: it asks nothing of a
  // folder that holds photos, so a disk that holds the removal of folders
  // holds nothing of a copy that wrote every photo; and where every photo's
  // flush failed (each file taken out again), the held removal of the empty
  // album folder turns nothing into "did not answer".
  void aFinishedCopyIsToldAsItEnded_data() {
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<int>("status");
    QTest::newRow("every photo copied") << QStringList{"--hold", "rmdir"} << 0;
    // Held: the removal of the album folder alone, not the probes of the disk
    // that judge why a flush failed.
    QTest::newRow("every photo's flush fails")
        << QStringList{"--fail", "/out/Trip/", "--hold", "rmdir", "--hold-path", "/out/Trip"} << 1;
  }
  void aFinishedCopyIsToldAsItEnded() {
    QFETCH(QStringList, faults);
    QFETCH(int, status);
    HeldDisk disk(*_dir, faults);
    if (!disk.WhyNot().isEmpty()) QSKIP(qPrintable(disk.WhyNot()));
    QProcess exporter;
    StartOnHeldDisk(exporter, disk, kPatienceMs);
    const auto released = qScopeGuard([&] { disk.Release(); });
    QByteArray out, errors;
    QVERIFY(QTest::qWaitFor(
        [&] {
          ReadFrom(exporter, out, errors);
          return out.contains("photos ") || exporter.state() == QProcess::NotRunning;
        },
        kDeadlineMs));
    disk.Release();
    QVERIFY(exporter.state() == QProcess::NotRunning || exporter.waitForFinished(kDeadlineMs));
    ReadFrom(exporter, out, errors);
    QCOMPARE(exporter.exitStatus(), QProcess::NormalExit);
    QVERIFY2(exporter.exitCode() == status, errors.constData());
    const int written = status == 0 ? kPhotos : 0;
    QVERIFY2(
        out.startsWith(QStringLiteral("photos %1 albums %2 ").arg(written).arg(written ? 1 : 0).toUtf8()),
        out.constData());
    QCOMPARE(PhotosIn(disk.Out()).size(), written);
    QVERIFY2(!errors.contains("The copy stops") && !errors.contains("the disk copied to did not answer"),
             errors.constData());
    QCOMPARE(disk.Held(), written == 0);
  }

  // A termination signal while the device holds the run: the working copy
  // goes at once, and no file is left under a hidden name; the process ends
  // as the signal ends it, at once where the device's driver lets a task
  // that ends go, else once the device answers.
  void signalWhileTheDeviceHangs_data() {
    QTest::addColumn<bool>("interruptible");
    QTest::addColumn<int>("jobs");
    QTest::newRow("interruptible driver, one job") << true << 1;
    QTest::newRow("interruptible driver, workers") << true << 3;
    QTest::newRow("driver that holds on, one job") << false << 1;
    QTest::newRow("driver that holds on, workers") << false << 3;
  }
  void signalWhileTheDeviceHangs() {
    QFETCH(bool, interruptible);
    QFETCH(int, jobs);
    const QString root = Path("media/POD");
    HeldDevice device(_dir->path(), Tree("own"), root, interruptible);
    QVERIFY(device.Mounted());
    QProcess exporter;
    StartExporter(exporter, {root, Path("out"), "--jobs", QString::number(jobs)}, Path("tmp"));
    QVERIFY(QTest::qWaitFor([&] { return device.Holds(); }, kDeadlineMs));
    QVERIFY(!LeftBehind(Path("tmp")).isEmpty());
    QElapsedTimer ending;
    ending.start();
    exporter.terminate();
    QVERIFY2(QTest::qWaitFor([&] { return LeftBehind(Path("tmp")).isEmpty(); }, kDeadlineMs),
             "the working copy stayed while the device held the run");
    const auto ended = [&] {
      return exporter.state() == QProcess::NotRunning || exporter.waitForFinished(kDeadlineMs);
    };
    if (interruptible) QVERIFY2(ended(), "the device held the exporter");
    qInfo("%lld ms after SIGTERM the working copy had gone%s", ending.elapsed(),
          interruptible ? " and the process ended" : "");
    device.Release();
    QVERIFY(ended());
    QCOMPARE(exporter.exitStatus(), QProcess::CrashExit);
    QCOMPARE(LeftBehind(Path("out")), QStringList{});
    QCOMPARE(PhotosAreTheOwn(Path("out")), QString());
  }

  // A termination signal once the output folder (and the folders above it
  // that were missing) is made and before the first photo is out, the device
  // holding the read of that photo: nothing of the run is left.
  void signalBeforeTheFirstPhotoLeavesNothing_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
  }
  void signalBeforeTheFirstPhotoLeavesNothing() {
    QFETCH(int, signal);
    const QString root = Path("media/POD");
    const QString out = Path("made/for/out");
    HeldDevice device(_dir->path(), Tree("own"), root, false, 0);
    QVERIFY(device.Mounted());
    QProcess exporter;
    // Gone before the exporter is, whatever ends the test: a held read keeps it from ending.
    const auto release = qScopeGuard([&] { device.Release(); });
    StartExporter(exporter, {root, out, "--jobs", "1"}, Path("tmp"));
    QVERIFY(QTest::qWaitFor([&] { return device.Holds(); }, kDeadlineMs));
    QVERIFY(QFileInfo(out).isDir());
    QCOMPARE(PhotosIn(out).size(), 0);
    QVERIFY(::kill(pid_t(exporter.processId()), signal) == 0);
    QVERIFY2(
        QTest::qWaitFor([&] { return !QFileInfo::exists(Path("made")); }, kDeadlineMs),
        qPrintable(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ')));
    device.Release();
    QVERIFY(exporter.waitForFinished(kDeadlineMs));
    QCOMPARE(exporter.exitStatus(), QProcess::CrashExit);
    QCOMPARE(exporter.exitCode(), signal);
    QVERIFY(!QFileInfo::exists(Path("made")));
    QCOMPARE(LeftBehind(Path("tmp")), QStringList{});
  }
};

int main(int argc, char** argv) {
  const QString refused = PrivateMounts::EnterInProcess();
  if (!refused.isEmpty()) return PrivateMounts::Skip(refused);
  if (::access("/dev/fuse", R_OK | W_OK) != 0)
    return PrivateMounts::Skip(QStringLiteral("/dev/fuse cannot be opened"));
  QCoreApplication app(argc, argv);
  ExporterDeviceLossTest test;
  return PrivateMounts::Run(test, argc, argv);
}

#include "ExporterDeviceLossTest.moc"
