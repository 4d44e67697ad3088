// Whole export runs onto the disks people copy to besides their own: a USB
// stick's exFAT or FAT, which compare names without letter case and refuse
// characters Linux file systems take, and a case-folding ext4 folder, which
// takes Unicode forms as one too. Each row makes a small image of its disk,
// mounts it through a loop device in a private mount namespace (exFAT through
// FUSE), and copies a device whose album titles such a disk takes as one name
// or refuses. Whatever the disk does with the names: the count is the files
// on it and the albums are its folders, every album is tried, and nothing is
// told as a folder that went away. Where the kernel mounts no such disk here
// the row is skipped, with the reason.
#include "AlbumDevice.h"
#include "DiskImage.h"
#include "PrivateMounts.h"
#include "TestDevice.h"

#include <QTemporaryDir>
#include <QTest>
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
};

const Disk kExFat{"mkfs.exfat", {}, {"-t", "exfat-fuse", "-o", "loop"}, false, false};
const Disk kFat{"mkfs.vfat", {"-F", "32"}, {"-t", "vfat", "-o", "loop,utf8"}, false, false};
const Disk kCaseFolding{"mkfs.ext4", {"-q", "-F", "-O", "casefold"}, {"-o", "loop"}, true, true};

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
  QString _mounted;

  // The disk `disk` mounted, and the folder of the copy on it; why not, as a skip.
  QString Mount(const Disk& disk, QString& destination) {
    const QString image = _images->filePath("disk.img");
    if (const QString why = DiskImage::Make(image, qint64(64) << 20, disk.Maker, disk.MakerOptions);
        !why.isEmpty())
      return why;
    const QString point = _images->filePath("disk");
    QDir().mkpath(point);
    if (const QString why = DiskImage::Run("mount", QStringList(disk.MountOptions) << image << point);
        !why.isEmpty())
      return "the kernel mounts no such disk here: " + why;
    _mounted = point;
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

private slots:
  void init() {
    _device = std::make_unique<TestDevice>();
    _images = std::make_unique<QTemporaryDir>();
  }
  void cleanup() {
    if (!_mounted.isEmpty()) ::umount2(QFile::encodeName(_mounted).constData(), MNT_DETACH);
    _mounted.clear();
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
};

int main(int argc, char** argv) {
  if (const QString refused = PrivateMounts::EnterInProcess(); !refused.isEmpty())
    return PrivateMounts::Skip(refused);
  QCoreApplication app(argc, argv);
  DestinationDiskTest test;
  return PrivateMounts::Run(test, argc, argv);
}

#include "DestinationDiskTest.moc"
