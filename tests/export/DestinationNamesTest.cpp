// Album titles of every kind onto every disk people copy to: accented
// letters, other scripts, emoji, superscript digits, the other system's
// device names with and without them, titles that end in dots and spaces or
// hold characters no file name may, and twins that differ only in letter
// case. Whatever a disk takes, every photo is copied; on a disk made to be
// carried between systems every name is one the other system opens, and
// twins share one folder; the count is the files on the disk; and every
// album whose folder is named other than its title is told once, with the
// folder its photos are in, and counted on the result page. Each row makes a
// small image of its disk and mounts it in a private mount namespace; a disk
// the kernel or a driver here does not mount is skipped, with the reason.
#include "AlbumDevice.h"
#include "DiskMounts.h"
#include "PrivateMounts.h"
#include "TestDevice.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace AlbumDevice;
using namespace DiskKinds;

namespace {

// Photo i has the id 100 + i; twins share some.
const QList<Album> kAlbums{
    {"Caf\u00e9", {0, 1}}, {"Sommer in M\u00fcnchen", {2}},
    {"Stra\u00dfe", {3}},  {"\u590f", {4}},
    {"\u51ac", {5}},       {"Party \U0001F389", {6}},
    {"\U0001F389", {7}},   {"com\u00b9", {8}},
    {"CON", {9}},          {"aux.caf\u00e9", {10}},
    {"Trip. ", {11}},      {"Trip.", {12}},
    {"  lead", {13}},      {"a:b", {14}},
    {"x?y", {15}},         {"star*", {16}},
    {"<angle>", {17}},     {".", {18}},
    {"..", {19}},          {"Summer", {20, 21}},
    {"summer", {21, 22}},  {"SUMMER", {23}},
    {"Beach", {24}},       {"beach", {25}},
    {"Album 5", {26}},     {"Lpt\u00b2 ", {27}},
};
constexpr int kPhotos = 28;

// What the other system opens, by its own rules: none of the characters it
// keeps out of names, no dot or space at the end, and no name of a device
// before the first dot, in any case (its ports 0 to 9 and ¹ ² ³ too).
bool OtherSystemOpens(const QString& name) {
  static const QRegularExpression kDevice(
      QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9\u00b9\u00b2\u00b3]|LPT[0-9\u00b9\u00b2\u00b3]) *$"),
      QRegularExpression::CaseInsensitiveOption);
  for (const QChar c : name)
    if (c.unicode() < 32 || QStringLiteral("\"*/:<>?\\|").contains(c)) return false;
  if (name.endsWith('.') || name.endsWith(' ')) return false;
  return !kDevice.match(name.section('.', 0, 0)).hasMatch();
}

// The folder the log names for `title`'s photos, with how many lines name one.
struct Told {
  QString Folder;
  int Lines = 0;
};
Told FolderToldFor(const QStringList& log, const QString& title, const QString& destination) {
  const QString start =
      QStringLiteral("The album \"%1\" is copied into the folder %2/").arg(title, destination);
  Told told;
  for (const QString& line : log) {
    if (!line.startsWith(start)) continue;
    ++told.Lines;
    const QString rest = line.mid(start.size());
    // The folder's name ends where the reason begins: " so that" or ": ".
    const auto at = [&rest](const QString& text) {
      const qsizetype found = rest.indexOf(text);
      return found < 0 ? rest.size() : found;
    };
    told.Folder = rest.left(std::min(at(QStringLiteral(" so that other systems")), at(QStringLiteral(": "))));
  }
  return told;
}

} // namespace

class DestinationNamesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestDevice> _device;
  std::unique_ptr<QTemporaryDir> _images;
  std::unique_ptr<DiskMounts> _disks;

private slots:
  void init() {
    _device = std::make_unique<TestDevice>();
    _images = std::make_unique<QTemporaryDir>();
    _disks = std::make_unique<DiskMounts>(_images->path());
  }
  void cleanup() {
    _disks.reset();
    _images.reset();
    _device.reset();
  }

  void everyTitleOnEveryDisk_data() {
    QTest::addColumn<Disk>("disk");
    QTest::addColumn<bool>("carried"); // made to be carried between systems
    QTest::addColumn<int>("workers");
    const QList<std::tuple<const char*, Disk, bool>> disks{
        {"FAT through the kernel", kFat, true},
        {"FAT through the kernel, plain ASCII", kNarrowFat, true},
        {"FAT through FUSE", kFuseFat, true},
        {"exFAT through FUSE", kExFat, true},
        {"NTFS, windows_names", kNtfs, true},
        {"NTFS", kPlainNtfs, true},
        {"ext4", kExt4, false},
    };
    for (const auto& [name, disk, carried] : disks)
      for (const int workers : {1, 8})
        QTest::addRow("%s, %d workers", name, workers) << disk << carried << workers;
  }
  void everyTitleOnEveryDisk() {
    QFETCH(Disk, disk);
    QFETCH(bool, carried);
    QFETCH(int, workers);
    QString destination;
    if (const QString why = _disks->Mount(disk, destination); !why.isEmpty()) QSKIP(qPrintable(why));
    QVERIFY(WriteDevice(_device->root, kSmall, kPhotos, kAlbums));
    const Outcome outcome = Export(_device->Load(), destination, workers, 4 * workers);
    const QString log = outcome.Log.join('\n');
    qInfo("%s", qPrintable(log));
    QCOMPARE(int(outcome.Ending), int(PhotoExportRun::Ending::Complete));
    QCOMPARE(outcome.Detail, QString());
    QVERIFY2(!log.contains("Skipped"), qPrintable(log));
    qsizetype photos = 0;
    for (const Album& album : kAlbums)
      photos += album.Photos.size();
    QCOMPARE(outcome.Written + outcome.Repeats, std::int64_t(photos));
    const QStringList files = Under(destination, QDir::Files | QDir::Dirs);
    QCOMPARE(qsizetype(outcome.Written), Under(destination, QDir::Files).size());
    QCOMPARE(qsizetype(outcome.Albums), Under(destination, QDir::Dirs).size());
    // Each album's photos are in its own folder or the one told.
    int renamed = 0;
    for (const Album& album : kAlbums) {
      const Told told = FolderToldFor(outcome.Log, album.Title, destination);
      QVERIFY2(told.Lines <= 1, qPrintable(album.Title + '\n' + log));
      renamed += told.Lines;
      const QString folder = told.Lines == 1 ? told.Folder : album.Title;
      QVERIFY2(told.Lines == 0 || folder != album.Title, qPrintable(album.Title));
      for (const int photo : album.Photos)
        QVERIFY2(
            QFileInfo(QStringLiteral("%1/%2/%2 %3.jpg").arg(destination, folder).arg(100 + photo)).isFile(),
            qPrintable(QStringLiteral("%1: %2 %3").arg(album.Title, folder).arg(100 + photo)));
    }
    const QString count =
        renamed == 1
            ? QStringLiteral("1 album was copied into a folder named other than its title (see the log).")
            : QStringLiteral(
                  "%1 albums were copied into folders named other than their titles (see the log).")
                  .arg(renamed);
    QCOMPARE(outcome.Renamed, count);
    if (!carried) return;
    QSet<QString> folded;
    for (const QString& path : files) {
      const QString name = QFileInfo(path).fileName();
      QVERIFY2(OtherSystemOpens(name), qPrintable(path));
      if (QFileInfo(path).isDir()) {
        QVERIFY2(!folded.contains(name.toCaseFolded()), qPrintable(path));
        folded.insert(name.toCaseFolded());
      }
    }
  }
};

int main(int argc, char** argv) {
  if (const QString refused = PrivateMounts::EnterInProcess(); !refused.isEmpty())
    return PrivateMounts::Skip(refused);
  QCoreApplication app(argc, argv);
  DestinationNamesTest test;
  return PrivateMounts::Run(test, argc, argv);
}

#include "DestinationNamesTest.moc"
