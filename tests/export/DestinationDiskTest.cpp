// Whole export runs onto the disks people copy to besides their own: a USB
// stick's exFAT or FAT, which compare names without letter case and refuse
// characters Linux file systems take, and a case-folding ext4 folder, which
// takes Unicode forms as one too. Each row makes a small image of its disk,
// mounts it through a loop device in a private mount namespace (exFAT through
// FUSE), and copies a device whose album titles such a disk takes as one name
// or refuses. Whatever the disk does with the names: the count is the files
// on it and the albums are its folders, every album is tried, and nothing is
// told as a folder that went away. Where the kernel mounts no such disk here
// the row is skipped, with the reason. Drivers in user space (exFAT, NTFS,
// the test's own FUSE file system) run in the foreground as children that
// die with the test, and are unmounted and ended after every row.
#include "AlbumDevice.h"
#include "ChildOfTest.h"
#include "DiskImage.h"
#include "PrivateMounts.h"
#include "TestDevice.h"

#include <MountTable.h>
#include <Path.h>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <sys/mount.h>

using namespace AlbumDevice;

namespace {

// A kind of disk: how its image is made and mounted.
struct Disk {
  QString Maker;            // the formatter, found in the system's folders
  QStringList MakerOptions; // before the image's path
  QStringList MountOptions; // before the image's path and the mount point
  bool CaseFoldingFolder = false; // the copy goes into a folder with the casefold attribute
  bool TakesBackslash = false;
  // A driver in user space that serves the image's loop device in the
  // foreground, with its options before the device and the mount point;
  // MountOptions are then not used.
  QString Driver;
  QStringList DriverOptions;
};

// exfat-fuse stays in the foreground only with its debug output, which goes nowhere.
const Disk kExFat{"mkfs.exfat", {}, {}, false, false, "mount.exfat-fuse", {"-d"}};
const Disk kFat{"mkfs.vfat", {"-F", "32"}, {"-t", "vfat", "-o", "loop,utf8"}, false, false, {}, {}};
const Disk kCaseFolding{"mkfs.ext4", {"-q", "-F", "-O", "casefold"}, {"-o", "loop"}, true, true, {}, {}};
// As desktops mount NTFS disks: names the other system cannot open are refused.
const Disk kNtfs{"mkfs.ntfs", {"-F", "-f", "-q"}, {}, false, false, "ntfs-3g", {"-o", "windows_names,no_detach"}};
const Disk kExt4{"mkfs.ext4", {"-q", "-F"}, {"-o", "loop"}, false, true, {}, {}};

// The errors the test's FUSE file system answers, by name.
int ErrorNamed(const QString& name) {
  const QList<std::pair<QString, int>> errors{
      {"EPERM", EPERM}, {"EACCES", EACCES}, {"EINVAL", EINVAL}, {"EILSEQ", EILSEQ}, {"ENAMETOOLONG", ENAMETOOLONG}};
  for (const auto& [named, error] : errors)
    if (named == name) return error;
  return 0;
}

// 255 bytes of UTF-8: two-byte letters and one more byte.
QString LongTitle() {
  return QString(127, QChar(0xE9)) + QLatin1Char('x');
}

} // namespace

Q_DECLARE_METATYPE(Disk)

class DestinationDiskTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestDevice> _device;
  std::unique_ptr<QTemporaryDir> _images;
  QStringList _mounted; // the last made first
  QProcess _driver;     // a driver in user space that serves the top one
  DiskImage::LoopDevice _loop;

  static bool MountedAt(const QString& point) {
    const QList<MountEntry> mounts = MountTable::ReadCurrent();
    return std::any_of(mounts.cbegin(), mounts.cend(), [&](const MountEntry& m) { return m.MountPoint == point; });
  }

  // `program` with `arguments` serving a file system at `point` in the
  // foreground, until the mount shows; what it said where it did not mount.
  QString StartDriver(const QString& program, const QStringList& arguments, const QString& point) {
    EndWithTest(_driver);
    _driver.setStandardOutputFile(QProcess::nullDevice());
    _driver.setStandardErrorFile(_images->filePath("driver.log"));
    _driver.start(program, arguments);
    const bool mounted =
        QTest::qWaitFor([&] { return _driver.state() == QProcess::NotRunning || MountedAt(point); }, 60000);
    if (mounted && MountedAt(point)) {
      _mounted.prepend(point);
      return {};
    }
    QFile log(_images->filePath("driver.log"));
    log.open(QIODevice::ReadOnly);
    return program + " did not mount: " + QString::fromLocal8Bit(log.readAll()).trimmed();
  }

  // The disk `disk` mounted, and the folder of the copy on it; why not, as a skip.
  QString Mount(const Disk& disk, QString& destination) {
    const QString image = _images->filePath("disk.img");
    if (const QString why = DiskImage::Make(image, qint64(64) << 20, disk.Maker, disk.MakerOptions);
        !why.isEmpty())
      return why;
    const QString point = _images->filePath("disk");
    QDir().mkpath(point);
    if (!disk.Driver.isEmpty()) {
      const QString driver = DiskImage::Tool(disk.Driver);
      if (driver.isEmpty()) return disk.Driver + " is not installed";
      if (const QString why = _loop.Attach(image); !why.isEmpty()) return "no loop device here: " + why;
      if (const QString why = StartDriver(driver, QStringList(disk.DriverOptions) << _loop.Path() << point, point);
          !why.isEmpty())
        return why;
    } else if (const QString why = DiskImage::Run("mount", QStringList(disk.MountOptions) << image << point);
               !why.isEmpty()) {
      return "the kernel mounts no such disk here: " + why;
    } else {
      _mounted.prepend(point);
    }
    QString folder = point;
    if (disk.CaseFoldingFolder) {
      folder += "/folded";
      QDir().mkpath(folder);
      if (const QString why = DiskImage::Run("chattr", {"+F", folder}); !why.isEmpty())
        return "no case-folding folder here: " + why;
    }
    destination = folder + "/Snapwick 1";
    return QDir().mkpath(destination) ? QString() : "cannot make " + destination;
  }

  // The test's own FUSE file system over the folder `backing`, with
  // `options`, and the folder of the copy on it; why not, as a skip.
  QString MountFaultFs(const QString& backing, const QStringList& options, QString& destination) {
#ifdef FSYNC_FAULT_FS
    const QString point = _images->filePath("fault");
    if (!QDir().mkpath(backing) || !QDir().mkpath(point)) return "no folders for the mount";
    if (const QString why = StartDriver(FSYNC_FAULT_FS, QStringList{backing, point} << options, point);
        !why.isEmpty())
      return why;
    destination = point + "/Snapwick 1";
    return QDir().mkpath(destination) ? QString() : "cannot make " + destination;
#else
    Q_UNUSED(backing);
    Q_UNUSED(options);
    Q_UNUSED(destination);
    return "fsync_fault_fs was not built (no libfuse3)";
#endif
  }

private slots:
  void init() {
    _device = std::make_unique<TestDevice>();
    _images = std::make_unique<QTemporaryDir>();
  }
  // A driver ends once its mount is gone; one that does not within a while is killed.
  void cleanup() {
    for (const QString& point : std::as_const(_mounted))
      ::umount2(QFile::encodeName(point).constData(), MNT_DETACH);
    _mounted.clear();
    if (_driver.state() != QProcess::NotRunning && !_driver.waitForFinished(20000)) {
      _driver.kill();
      _driver.waitForFinished(20000);
    }
    _loop.Release();
    _images.reset();
    _device.reset();
  }

  // Albums whose titles the disk takes as one name share one folder there,
  // and a photo they share one file; a title the disk refuses goes to the
  // name with the refused characters replaced, told in the log. Every photo
  // is copied (as a file, or with the file of another album's), the count is
  // the files on the disk, the albums its folders, no temporary or probe
  // entry is left, and no photo fails.
  void countIsTheFilesWhateverTheDiskTakes_data() {
    QTest::addColumn<Disk>("disk");
    QTest::addColumn<QList<Album>>("albums");
    QTest::addColumn<QString>("refused"); // a cleaned title a disk that refuses backslashes refuses
    const QList<std::pair<const char*, Disk>> disks{
        {"exFAT", kExFat}, {"FAT", kFat}, {"case-folding ext4", kCaseFolding}};
    const QString nfc = QStringLiteral("Caf\u00e9"), nfd = QStringLiteral("Cafe\u0301");
    const QList<std::tuple<const char*, QList<Album>, QString>> cases{
        {"albums in two cases share a photo", {{"Holiday", {0, 1}}, {"holiday", {1, 2}}}, {}},
        {"three cases, one photo in all", {{"Trip", {0}}, {"TRIP", {0}}, {"trip", {0, 1}}}, {}},
        {"a title with a backslash", {{"Back\\slash", {0, 1}}}, "Back\\slash"},
        {"a backslash beside the name it is written as",
         {{"Back_slash", {0}}, {"Back\\slash", {0, 1}}},
         "Back\\slash"},
        {"a title with a trailing dot", {{"Trail.", {0}}, {"Trail", {1}}}, {}},
        {"a title of 255 bytes", {{LongTitle(), {0, 1}}}, {}},
        {"two Unicode forms of one title", {{nfc, {0}}, {nfd, {0, 1}}}, {}},
        {"the four albums of a stick",
         {{"Holiday", {0}}, {"holiday", {0}}, {"Back\\slash", {1}}, {"Summer", {2}}},
         "Back\\slash"},
    };
    for (const auto& [diskName, disk] : disks)
      for (const auto& [caseName, albums, refused] : cases)
        QTest::addRow("%s: %s", diskName, caseName) << disk << albums << refused;
  }
  void countIsTheFilesWhateverTheDiskTakes() {
    QFETCH(Disk, disk);
    QFETCH(QList<Album>, albums);
    QFETCH(QString, refused);
    QString destination;
    if (const QString why = Mount(disk, destination); !why.isEmpty()) QSKIP(qPrintable(why));
    QVERIFY(WriteDevice(_device->root, kSmall, 4, albums));
    const Outcome outcome = Export(_device->Load(), destination, 2, 8);
    const QString log = outcome.Log.join('\n');
    qInfo("counted %lld files and %lld photos with them in %lld albums; the disk holds %lld files in %lld folders",
          static_cast<long long>(outcome.Written), static_cast<long long>(outcome.Repeats),
          static_cast<long long>(outcome.Albums), static_cast<long long>(Under(destination, QDir::Files).size()),
          static_cast<long long>(Under(destination, QDir::Dirs).size()));
    QCOMPARE(int(outcome.Ending), int(PhotoExportRun::Ending::Complete));
    QCOMPARE(outcome.Detail, QString());
    QVERIFY2(!log.contains("moved, removed or replaced") && !log.contains("Skipped"), qPrintable(log));
    qsizetype photos = 0;
    for (const Album& album : albums)
      photos += album.Photos.size();
    QCOMPARE(outcome.Written + outcome.Repeats, std::int64_t(photos));
    const QStringList files = Under(destination, QDir::Files);
    QCOMPARE(qsizetype(outcome.Written), files.size());
    QCOMPARE(qsizetype(outcome.Albums), Under(destination, QDir::Dirs).size());
    for (const QString& file : files + Under(destination, QDir::Dirs))
      QVERIFY2(!QFileInfo(file).fileName().startsWith('.'), qPrintable(file));
    for (const QString& file : files)
      QVERIFY2(file.endsWith(".jpg") && QFileInfo(file).size() > 0, qPrintable(file));
    if (!refused.isEmpty() && !disk.TakesBackslash) {
      const QString told = QStringLiteral("The disk does not take the name %1/%2: the album's photos go to %1/%3")
                               .arg(destination, refused, QString(refused).replace('\\', '_'));
      QVERIFY2(outcome.Log.count(told) == 1, qPrintable(log));
    }
  }
  // A disk that refuses one album's name, whatever error it answers, costs
  // that album at most: its photos go to the name's strict form, or fail
  // with the disk's own reason where that is refused too, and the album
  // after it is copied. The count is the files on the disk.
  void refusedNameCostsItsAlbumAtMost_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("refused"); // what in a name the disk refuses
    const QList<std::pair<const char*, const char*>> titles{
        {"Back\\slash", "\\"}, {"Caf\u00e9", "\u00e9"}, {"Party \U0001F389", "\U0001F389"}};
    for (const char* error : {"EPERM", "EACCES", "EINVAL", "EILSEQ", "ENAMETOOLONG"})
      for (const auto& [title, refused] : titles)
        QTest::addRow("%s: %s", error, title) << error << QString::fromUtf8(title) << QString::fromUtf8(refused);
  }
  void refusedNameCostsItsAlbumAtMost() {
    QFETCH(QString, error);
    QFETCH(QString, title);
    QFETCH(QString, refused);
    QString destination;
    if (const QString why =
            MountFaultFs(_images->filePath("backing"), {"--refuse", refused, "--refuse-error", error}, destination);
        !why.isEmpty())
      QSKIP(qPrintable(why));
    QVERIFY(WriteDevice(_device->root, kSmall, 6, {{"Before", {0, 1}}, {title, {2, 3}}, {"After", {4, 5}}}));
    const Outcome outcome = Export(_device->Load(), destination, 2, 8);
    const QString log = outcome.Log.join('\n');
    QCOMPARE(int(outcome.Ending), int(PhotoExportRun::Ending::Complete));
    QVERIFY2(!outcome.Detail.contains("cannot be written to") && !outcome.Detail.contains("full"),
             qPrintable(outcome.Detail));
    for (const char* album : {"Before", "After"})
      QCOMPARE(Under(destination + '/' + album, QDir::Files).size(), 2);
    const QString strict = Path::CleanStringForStrictDisks(title);
    const QStringList files = Under(destination, QDir::Files);
    QCOMPARE(qsizetype(outcome.Written), files.size());
    if (strict != title) {
      QCOMPARE(Under(destination + '/' + strict, QDir::Files).size(), 2);
      QCOMPARE(outcome.Written, std::int64_t(6));
      QVERIFY2(log.contains(QStringLiteral("The disk does not take the name %1/%2: the album's photos go to %1/%3")
                                .arg(destination, title, strict)),
               qPrintable(log));
    } else {
      QCOMPARE(outcome.Written, std::int64_t(4));
      const int number = ErrorNamed(error);
      const QString told = QStringLiteral("of album %1: the disk does not take the name %2/%1: %3")
                               .arg(title, destination, QString::fromLocal8Bit(std::strerror(number)));
      QVERIFY2(log.count(told) == 2, qPrintable(log));
      QVERIFY2(outcome.Detail.contains("2 photos could not be copied"), qPrintable(outcome.Detail));
    }
  }

  // A disk that fills up mid-copy stops it, told as full, whatever error
  // its driver answers then: a small tmpfs under the test's FUSE file system,
  // which answers ENOSPC as it comes or as EPERM or EACCES.
  void fullDiskToldAsFullWhateverItAnswers_data() {
    QTest::addColumn<QString>("error");
    QTest::newRow("ENOSPC") << QString();
    QTest::newRow("EPERM") << "EPERM";
    QTest::newRow("EACCES") << "EACCES";
  }
  void fullDiskToldAsFullWhateverItAnswers() {
    QFETCH(QString, error);
    const QString backing = _images->filePath("backing");
    QVERIFY(QDir().mkpath(backing));
    QVERIFY(::mount("tmpfs", QFile::encodeName(backing).constData(), "tmpfs", 0, "size=600k") == 0);
    _mounted.prepend(backing);
    QString destination;
    const QStringList options = error.isEmpty() ? QStringList{} : QStringList{"--full-error", error};
    if (const QString why = MountFaultFs(backing, options, destination); !why.isEmpty()) QSKIP(qPrintable(why));
    QVERIFY(WriteDevice(_device->root, kNoise, 12, {{"First", Range(0, 6)}, {"Second", Range(6, 12)}}));
    const Outcome outcome = Export(_device->Load(), destination, 2, 8);
    QCOMPARE(int(outcome.Ending), int(PhotoExportRun::Ending::DiskFull));
    QVERIFY2(outcome.Detail.contains("the disk is full"), qPrintable(outcome.Detail));
    QVERIFY2(!outcome.Detail.contains("cannot be written to"), qPrintable(outcome.Detail));
    QVERIFY(outcome.Written > 0 && outcome.Written < 12);
    QCOMPARE(qsizetype(outcome.Written), Under(destination, QDir::Files).size());
  }

  // Disks made to be carried between systems get names every system opens,
  // from the start: a device name of the other system, or a name that ends
  // in a dot, takes the replacement. Other disks keep the names as they are.
  void namesEverySystemOpens_data() {
    QTest::addColumn<Disk>("disk");
    QTest::addColumn<QStringList>("folders"); // of the titles below, in order
    const QStringList strict{"CON_", "nul_.txt", "Aux_", "COM1_", "Trip_"};
    QTest::newRow("exFAT") << kExFat << strict;
    QTest::newRow("NTFS, as desktops mount it") << kNtfs << strict;
    QTest::newRow("ext4") << kExt4 << QStringList{"CON", "nul.txt", "Aux", "COM1", "Trip."};
  }
  void namesEverySystemOpens() {
    QFETCH(Disk, disk);
    QFETCH(QStringList, folders);
    QString destination;
    if (const QString why = Mount(disk, destination); !why.isEmpty()) QSKIP(qPrintable(why));
    const QStringList titles{"CON", "nul.txt", "Aux", "COM1", "Trip."};
    QList<Album> albums;
    for (int i = 0; i < titles.size(); ++i)
      albums << Album{titles[i], {i}};
    QVERIFY(WriteDevice(_device->root, kSmall, int(titles.size()), albums));
    const Outcome outcome = Export(_device->Load(), destination, 2, 8);
    const QString log = outcome.Log.join('\n');
    QCOMPARE(int(outcome.Ending), int(PhotoExportRun::Ending::Complete));
    QVERIFY2(!log.contains("Skipped"), qPrintable(log));
    QCOMPARE(outcome.Written, std::int64_t(titles.size()));
    QCOMPARE(qsizetype(outcome.Written), Under(destination, QDir::Files).size());
    QStringList made = QDir(destination).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    made.sort();
    folders.sort();
    QCOMPARE(made, folders);
    for (const QString& folder : folders)
      QCOMPARE(Under(destination + '/' + folder, QDir::Files).size(), 1);
  }
};

int main(int argc, char** argv) {
  if (const QString refused = PrivateMounts::EnterInProcess(); !refused.isEmpty())
    return PrivateMounts::Skip(refused);
  QCoreApplication app(argc, argv);
  DestinationDiskTest test;
  return PrivateMounts::Run(test, argc, argv);
}

#include "DestinationDiskTest.moc"
