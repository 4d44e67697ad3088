// The export against faults of real disks: a full destination, one that turns
// read-only, a device volume unmounted while it is copied. Mounts are made in
// a private mount namespace that the test enters before anything else, so
// nothing leaks to the machine; where the kernel allows no mounts the program
// is skipped.

#include "ExportHelpers.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterForm.h"
#include "PrivateMounts.h"
#include "StaticTextFlickerFree.h"

#include <QApplication>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/mount.h>
#include <thread>

namespace {

bool MountTmpfs(const QString& where, const QByteArray& options) {
  return QDir().mkpath(where) &&
         ::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, options.constData()) == 0;
}

} // namespace

class ExportFaultsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PagesWorld> _world;
  QStringList _mounts;

  QString Export() const { return _world->Pictures() + "/Snapwick 1"; }

  // Exports the 40 photos of a noise device; `atPhoto` acts after that photo.
  // Two workers with several photos in flight: at most eight run ahead of the
  // one told, so that a fault after photo 2 leaves photos to fail.
  PhotoExporterFinishedForm* ExportNoise(const QString& root, int atPhoto = 0,
                                         const std::function<void()>& act = {}) {
    ShowSummary(root);
    if (!ClickToolbar("tbrHardDrive")) return nullptr;
    auto* exporter = TopPageAs<PhotoExporterForm>();
    if (!exporter) return nullptr;
    exporter->Options.Workers = 2;
    if (act)
      exporter->AfterPhoto = [=](int photo) {
        if (photo == atPhoto) act();
      };
    PhotoExporterFinishedForm* result = WaitForResult();
    // The album folder is flushed after the result; then the page's thread ends.
    if (!QTest::qWaitFor([&] { return !exporter->Thread1().IsRunning(); }, 60000)) return nullptr;
    return result;
  }

private slots:
  void init() { _world = std::make_unique<PagesWorld>(); }
  void cleanup() {
    for (const QString& where : _mounts)
      ::umount2(QFile::encodeName(where).constData(), MNT_DETACH);
    _mounts.clear();
    _world.reset();
    Volumes::SetMediaRoots({"/media", "/run/media", "/mnt"});
  }

  // A full disk stops the copy at once; every file counted is whole, no file is
  // empty or cut short, nothing is left under a temporary name, and no album
  // folder is left without a photo.
  void fullDestination_data() {
    QTest::addColumn<int>("albums");
    QTest::newRow("one album") << 1;
    QTest::newRow("twenty albums of two photos") << 20;
  }
  void fullDestination() {
    QFETCH(int, albums);
    QVERIFY(MountTmpfs(_world->Pictures(), "size=600k"));
    _mounts << _world->Pictures();
    PhotoExporterFinishedForm* result =
        ExportNoise(_world->AddVolume("Pod", NoiseDatabase(40, albums), NoiseFiles()));
    QVERIFY(result);
    const ExportTally tally = TallyOf(Export());
    QVERIFY2(tally.Photos > 0 && tally.Photos < 40, qPrintable(QString::number(tally.Photos)));
    QCOMPARE(result->txtProgress()->Text(), CopiedLine(tally));
    QCOMPARE(tally.EmptyAlbums, 0);
    QCOMPARE(result->txtDetail()->Text(),
             QStringLiteral("%1 photos could not be copied: the disk is full.").arg(40 - tally.Photos));
    QCOMPARE(DamagedFiles(Export()), QStringList{});
    QVERIFY(_world->Log().contains("No space left on device"));
    SaveScreenshot("result-page-disk-full");
  }

  // A destination that turns read-only stops the copy at once too.
  void destinationTurnsReadOnly() {
    QVERIFY(MountTmpfs(_world->Pictures(), "size=50m"));
    _mounts << _world->Pictures();
    const QByteArray pictures = QFile::encodeName(_world->Pictures());
    int onDisk = -1;
    PhotoExporterFinishedForm* result =
        ExportNoise(_world->AddVolume("Pod", NoiseDatabase(40, 20), NoiseFiles()), 2, [&] {
          // The kernel refuses while a worker has a file open for writing; the
          // workers finish what they hold and then wait for this page.
          const auto remount = [&] {
            return ::mount(nullptr, pictures.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
          };
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (!remount() && errno == EBUSY && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          QVERIFY2(remount(), strerror(errno));
          onDisk = TallyOf(Export()).Photos;
        });
    QVERIFY(result);
    const ExportTally tally = TallyOf(Export());
    // The workers may be photos ahead of the page on a busy machine: what they
    // had written by the remount is what the copy counts, and no more.
    QCOMPARE(tally.Photos, onDisk);
    QVERIFY2(tally.Photos >= 2 && tally.Photos < 40, qPrintable(QString::number(tally.Photos)));
    QCOMPARE(result->txtProgress()->Text(), CopiedLine(tally));
    QCOMPARE(tally.EmptyAlbums, 0);
    QCOMPARE(result->txtDetail()->Text(),
             QStringLiteral("%1 photos could not be copied: the folder cannot be written to.")
                 .arg(40 - tally.Photos));
    QCOMPARE(DamagedFiles(Export()), QStringList{});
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
    PhotoExporterFinishedForm* result = ExportNoise(root, 2, [&] {
      QVERIFY(::umount2(target.constData(), MNT_DETACH) == 0);
      // The device is looked for every few dozen milliseconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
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
  void deviceFolderTakenByAnotherFileSystem_data() {
    QTest::addColumn<bool>("unmountFirst");
    QTest::newRow("mounted over it") << false;
    QTest::newRow("unmounted, another mounted in its place") << true;
  }
  void deviceFolderTakenByAnotherFileSystem() {
    QFETCH(bool, unmountFirst);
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
    ShowSummary(root);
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
  const QString refused = PrivateMounts::EnterInProcess();
  if (!refused.isEmpty()) return PrivateMounts::Skip(refused);
  QApplication app(argc, argv);
  ExportFaultsTest test;
  return PrivateMounts::Run(test, argc, argv);
}

#include "tst_export_faults.moc"
