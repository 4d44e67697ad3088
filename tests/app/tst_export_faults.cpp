// The export against faults of real disks: a full destination, one that turns
// read-only, one whose flushes fail, a device volume unmounted while it is
// copied. Mounts are made in a private mount namespace that the test enters
// before anything else, so nothing leaks to the machine; where the kernel
// allows no mounts the program is skipped. The failing flushes come from
// fsync_fault_fs, a FUSE file system of our own (tools/), the one way to have
// a file system answer a flush with an error at a file chosen beforehand.

#include "ExportHelpers.h"
#include "InotifyRefusal.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterForm.h"
#include "PhotoGate.h"
#include "PrivateMounts.h"
#include "StandardFileSystem.h"
#include "StaticTextFlickerFree.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/mount.h>

namespace {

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

} // namespace

class ExportFaultsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PagesWorld> _world;
  std::unique_ptr<PhotoGate> _gate;
  QStringList _mounts;
  QProcess _faultFs;

  // Pictures on fsync_fault_fs over a folder of the test's own: the flushes
  // of files whose paths hold `failing` fail, and every flush is written to
  // `flushes`. Why it cannot be mounted, or nothing.
  QString MountFaultFs(const QString& failing, const QString& flushes) {
#ifdef FSYNC_FAULT_FS
    const QString backing = _world->home.filePath("pictures-backing");
    if (!QDir().mkpath(backing) || !QDir().mkpath(_world->Pictures())) return "no folders for the mount";
    _faultFs.start(QStringLiteral(FSYNC_FAULT_FS),
                   {backing, _world->Pictures(), "--fail", failing, "--log", flushes});
    const bool mounted = QTest::qWaitFor(
        [&] { return _faultFs.state() == QProcess::NotRunning || _faultFs.canReadLine(); }, 60000);
    if (!mounted || _faultFs.readLine().trimmed() != "mounted")
      return "fsync_fault_fs did not mount: " + QString::fromLocal8Bit(_faultFs.readAllStandardError());
    _mounts << _world->Pictures();
#else
    Q_UNUSED(failing);
    Q_UNUSED(flushes);
#endif
    return {};
  }

  QString Export() const {
    return _world->Pictures() + "/Snapwick 1";
  }

  // Exports the 40 photos of a noise device; `atPhoto` acts after that photo,
  // on the copy's thread, and `meanwhile` acts on the test's side while the
  // copy goes on. Two workers with several photos in flight: at most eight run
  // ahead of the one told, so that a fault after photo 2 leaves photos to
  // fail. Each photo begins through `_gate`, which `meanwhile` leaves open.
  PhotoExporterFinishedForm* ExportNoise(const QString& root, int atPhoto = 0,
                                         const std::function<void()>& act = {},
                                         const std::function<void()>& meanwhile = {}) {
    ShowSummary(root);
    if (!ClickToolbar("tbrHardDrive")) return nullptr;
    auto* exporter = TopPageAs<PhotoExporterForm>();
    if (!exporter) return nullptr;
    exporter->Options.Workers = 2;
    exporter->Options.Began = _gate->Hook();
    if (act)
      exporter->AfterPhoto = [=](int photo) {
        if (photo == atPhoto) act();
      };
    if (meanwhile) meanwhile();
    _gate->Open();
    PhotoExporterFinishedForm* result = WaitForResult();
    if (!QTest::qWaitFor([&] { return !exporter->Thread1().IsRunning(); }, 60000)) return nullptr;
    return result;
  }

private slots:
  void init() {
    _world = std::make_unique<PagesWorld>();
    _gate = std::make_unique<PhotoGate>();
  }
  void cleanup() {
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
  }

  // A full disk stops the copy at once; every file counted is whole, no file is
  // empty or cut short, nothing is left under a temporary name, and no album
  // folder is left without a photo. Photos that could not be read before are
  // told apart (they come first, so they are known before the disk is full).
  void fullDestination_data() {
    QTest::addColumn<int>("albums");
    QTest::addColumn<int>("unreadable");
    QTest::newRow("one album") << 1 << 0;
    QTest::newRow("twenty albums of two photos") << 20 << 0;
    QTest::newRow("after two photos that could not be read") << 4 << 2;
  }
  void fullDestination() {
    QFETCH(int, albums);
    QFETCH(int, unreadable);
    QVERIFY(MountTmpfs(_world->Pictures(), "size=600k"));
    _mounts << _world->Pictures();
    QList<int> first;
    for (int i = 0; i < unreadable; ++i)
      first << i;
    PhotoExporterFinishedForm* result =
        ExportNoise(_world->AddVolume("Pod", FaultyNoiseDatabase(40, albums, first), NoiseFiles()));
    QVERIFY(result);
    const ExportTally tally = TallyOf(Export());
    QVERIFY2(tally.Photos > 0 && tally.Photos < 40, qPrintable(QString::number(tally.Photos)));
    QCOMPARE(result->txtProgress()->Text(), CopiedLine(tally));
    QCOMPARE(tally.EmptyAlbums, 0);
    const QString full = NotCopiedLine(40 - unreadable - tally.Photos, "the disk is full.");
    QCOMPARE(result->txtDetail()->Text(),
             unreadable ? NotCopiedLine(unreadable, "they could not be read (see the log).") + "\n" + full
                        : full);
    QCOMPARE(DamagedFiles(Export()), QStringList{});
    QVERIFY(_world->Log().contains("No space left on device"));
    VerifyMessagesNameAlbumFiles(_world->Log());
    SaveScreenshot("result-page-disk-full");
  }

  // A destination that turns read-only stops the copy at once too. The
  // kernel refuses while a file is open for writing: from photo 2 on, the
  // workers finish what they hold and are held at the start of their next
  // photos, and the disk turns read-only once both are.
  void destinationTurnsReadOnly() {
    QVERIFY(MountTmpfs(_world->Pictures(), "size=50m"));
    _mounts << _world->Pictures();
    const QByteArray pictures = QFile::encodeName(_world->Pictures());
    int onDisk = -1;
    PhotoExporterFinishedForm* result = ExportNoise(
        _world->AddVolume("Pod", NoiseDatabase(40, 20), NoiseFiles()), 2, [&] { _gate->Close(); },
        [&] {
          QVERIFY(QTest::qWaitFor([&] { return _gate->Waiting() == 2; }, 60000));
          QVERIFY2(::mount(nullptr, pictures.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0,
                   strerror(errno));
          onDisk = TallyOf(Export()).Photos;
        });
    QVERIFY(result);
    const ExportTally tally = TallyOf(Export());
    // The workers may be photos ahead of the page: what they had written by
    // the remount is what the copy counts, and no more.
    QCOMPARE(tally.Photos, onDisk);
    QVERIFY2(tally.Photos >= 2 && tally.Photos < 40, qPrintable(QString::number(tally.Photos)));
    QCOMPARE(result->txtProgress()->Text(), CopiedLine(tally));
    QCOMPARE(tally.EmptyAlbums, 0);
    QCOMPARE(result->txtDetail()->Text(),
             QStringLiteral("%1 photos could not be copied: the folder cannot be written to.")
                 .arg(40 - tally.Photos));
    QCOMPARE(DamagedFiles(Export()), QStringList{});
    QVERIFY(_world->Log().contains("Read-only file system"));
    VerifyMessagesNameAlbumFiles(_world->Log());
  }

  // A file whose flush fails is not on the disk: it is taken out of the folder
  // and the count before the result is shown, and told as a photo that could
  // not be written; its album counts only while it holds another photo, and
  // keeps no empty folder. Whatever counts was flushed, and so were the album
  // folders, "Snapwick 1" and, for its entry, Pictures.
  void failingFlush_data() {
    QTest::addColumn<QString>("failing"); // the files whose flush fails hold this in their names
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("albums");
    // Albums of four photos: 100-103, 104-107, 108-111.
    QTest::newRow("in the first album, flushed as the copy leaves it") << "Noise 1 102.jpg" << 1 << 3;
    QTest::newRow("in the last album, flushed at the end") << "Noise 3 110.jpg" << 1 << 3;
    QTest::newRow("every photo of an album") << "Noise 2 " << 4 << 2;
  }
  void failingFlush() {
#ifndef FSYNC_FAULT_FS
    QSKIP("fsync_fault_fs was not built (no libfuse3)");
#else
    QFETCH(QString, failing);
    QFETCH(int, failed);
    QFETCH(int, albums);
    const QString flushes = _world->home.filePath("flushes.txt");
    const QString why = MountFaultFs(failing, flushes);
    if (!why.isEmpty()) QSKIP(qPrintable(why));
    PhotoExporterFinishedForm* result =
        ExportNoise(_world->AddVolume("Pod", NoiseDatabase(12, 3), NoiseFiles()));
    QVERIFY(result);
    const ExportTally tally = TallyOf(Export());
    QCOMPARE(tally.Photos, 12 - failed);
    QCOMPARE(tally.Albums, albums);
    QCOMPARE(tally.EmptyAlbums, 0);
    QCOMPARE(result->txtProgress()->Text(), CopiedLine(tally));
    QCOMPARE(result->txtDetail()->Text(), NotCopiedLine(failed, "they could not be written (see the log)."));
    QVERIFY2(_world->Log().contains("could not flush " + Export() + "/Noise "), qPrintable(_world->Log()));
    QVERIFY2(_world->Log().contains("Input/output error"), qPrintable(_world->Log()));
    QFile log(flushes);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList told = QString::fromUtf8(log.readAll()).split('\n');
    for (const QString& file : FilesUnder(Export())) {
      const bool photo = file.endsWith(".jpg");
      QVERIFY2(told.contains((photo ? "fsync /Snapwick 1/" : "fsyncdir /Snapwick 1/") + file),
               qPrintable(file));
    }
    QVERIFY(told.contains("fsyncdir /Snapwick 1"));
    QVERIFY(told.contains("fsyncdir /"));
#endif
  }

  // The device's volume unmounted in the middle of the copy: it stops at once,
  // though its thumbnail file was copied already and could still be read.
  void deviceUnmounted() {
    const QString media = _world->home.filePath("media");
    const QString root = media + "/POD";
    QVERIFY(MountTmpfs(root, "size=20m"));
    _mounts << root;
    QVERIFY(PhotoDbFixture::WriteDeviceTree(root, NoiseDatabase(40, 20), NoiseFiles()));
    Volumes::SetMediaRoots({media});
    const QByteArray target = QFile::encodeName(root);
    // The photos begun after the unmount wait at their start until the copy
    // has found the device gone by itself.
    PhotoExporterFinishedForm* result = ExportNoise(
        root, 2,
        [&] {
          QVERIFY(::umount2(target.constData(), MNT_DETACH) == 0);
          _gate->Close();
        },
        [&] { QVERIFY(WaitForCopyToStop(*_world, "the device was disconnected")); });
    QVERIFY(result);
    const ExportTally tally = TallyOf(Export());
    // Photos whose renditions the workers had read before the unmount may still
    // be written; the count follows the files, whatever their number.
    QVERIFY2(tally.Photos >= 2 && tally.Photos < 40, qPrintable(QString::number(tally.Photos)));
    QCOMPARE(result->txtProgress()->Text(), CopiedLine(tally));
    QCOMPARE(tally.EmptyAlbums, 0);
    QCOMPARE(
        result->txtDetail()->Text(),
        QStringLiteral("%1 photos could not be copied: the device was disconnected.").arg(40 - tally.Photos));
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
    std::optional<InotifyRefusal> refusal;
    if (!watch && !refusal.emplace().WhyNot().isEmpty()) QSKIP(qPrintable(refusal->WhyNot()));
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
  // A user namespace of its own holds the inotify limit that the rows without
  // a watch lower.
  const QString refused = PrivateMounts::EnterInProcess(PrivateMounts::Users::Own);
  if (!refused.isEmpty()) return PrivateMounts::Skip(refused);
  QApplication app(argc, argv);
  ExportFaultsTest test;
  return PrivateMounts::Run(test, argc, argv);
}

#include "tst_export_faults.moc"
