// Whole export runs onto the disks people copy to besides their own: a USB
// stick's exFAT or FAT, which compare names without letter case and refuse
// characters Linux file systems take, and a case-folding ext4 folder, which
// takes Unicode forms as one too. Each row makes a small image of its disk,
// mounts it through a loop device in a private mount namespace (exFAT, NTFS
// and FAT through FUSE too), and copies a device whose album titles such a
// disk takes as one name or refuses. Whatever the disk does with the names: the count is the files
// on it and the albums are its folders, every album is tried, and nothing is
// told as a folder that went away. Where the kernel mounts no such disk here
// the row is skipped, with the reason. Drivers in user space (exFAT, NTFS,
// the test's own FUSE file system) run in the foreground as children that
// die with the test, and are unmounted and ended after every row.
#include "AlbumDevice.h"
#include "DiskMounts.h"
#include "ExporterRun.h"
#include "PrivateMounts.h"
#include "TestDevice.h"

#include <ErrorWords.h>
#include <Path.h>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <functional>
#include <sys/mount.h>

using namespace AlbumDevice;
using namespace DiskKinds;

namespace {

// The errors the test's FUSE file system answers, by name.
int ErrorNamed(const QString& name) {
  const QList<std::pair<QString, int>> errors{{"EPERM", EPERM},
                                              {"EACCES", EACCES},
                                              {"EINVAL", EINVAL},
                                              {"EILSEQ", EILSEQ},
                                              {"ENAMETOOLONG", ENAMETOOLONG},
                                              {"EIO", EIO},
                                              {"ENOSPC", ENOSPC},
                                              {"EEXIST", EEXIST}};
  for (const auto& [named, error] : errors)
    if (named == name) return error;
  return 0;
}

// How the log tells that the album `title` went into the folder `folder` of
// `destination`, and `why`.
QString Told(const QString& destination, const QString& title, const QString& folder, const QString& why) {
  return QStringLiteral("The album \"%1\" is copied into the folder %2/%3%4")
      .arg(title, destination, folder, why);
}
const QString kForOtherSystems = QStringLiteral(" so that other systems can open it");

// An album of `photos` photos of its own for each title, in order.
QList<Album> Albums(const QStringList& titles, int photos) {
  QList<Album> albums;
  for (int i = 0; i < titles.size(); ++i)
    albums << Album{titles[i], Range(i * photos, (i + 1) * photos)};
  return albums;
}

// 255 bytes of UTF-8: two-byte letters and one more byte.
QString LongTitle() {
  return QString(127, QChar(0xE9)) + QLatin1Char('x');
}

} // namespace

class DestinationDiskTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestDevice> _device;
  std::unique_ptr<QTemporaryDir> _images;
  std::unique_ptr<DiskMounts> _disks;

  QString Mount(const Disk& disk, QString& destination, bool makeDestination = true,
                const std::function<QString(const QString& image)>& prepare = {}) {
    return _disks->Mount(disk, destination, makeDestination, prepare);
  }
  QString MountFaultFs(const QString& backing, const QStringList& options, QString& destination) {
    return _disks->MountFaultFs(backing, options, destination);
  }

  // A FAT image (made as kFuseFat makes it) with `roomKiB` left, as a stick
  // full of other files leaves it: mcopy puts a file of zeros on it that takes
  // the rest. Why not, as a skip.
  QString FillFat(const QString& image, qint64 roomKiB) {
    const QString mcopy = DiskImage::Tool("mcopy");
    if (mcopy.isEmpty()) return "mcopy is not installed";
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly)) return "cannot read " + image;
    const QByteArray boot = file.read(512);
    if (boot.size() < 512) return "no boot sector in " + image;
    const auto at = [&](int offset) { return boot.constData() + offset; };
    const qint64 sector = qFromLittleEndian<quint16>(at(11));
    const qint64 cluster = sector * quint8(boot[13]);
    // The reserved sectors and the FATs come before the clusters, and the root folder takes the first.
    const qint64 clusters =
        (qFromLittleEndian<quint16>(at(14)) + qint64(quint8(boot[16])) * qFromLittleEndian<quint32>(at(36))) *
        sector;
    const qint64 free = (kImageBytes - clusters) / cluster * cluster - cluster;
    QFile fill(_images->filePath("fill"));
    if (cluster <= 0 || !fill.open(QIODevice::WriteOnly) || !fill.resize(free - roomKiB * 1024))
      return "cannot make the file that fills the disk";
    fill.close();
    return DiskImage::Run(mcopy, {"-i", image, fill.fileName(), "::fill"});
  }
  QString MountFullFat(qint64 roomKiB, QString& destination, bool makeDestination) {
    return Mount(kFuseFat, destination, makeDestination,
                 [&](const QString& image) { return FillFat(image, roomKiB); });
  }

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
    qInfo("counted %lld files and %lld photos with them in %lld albums; the disk holds %lld files in %lld "
          "folders",
          static_cast<long long>(outcome.Written), static_cast<long long>(outcome.Repeats),
          static_cast<long long>(outcome.Albums),
          static_cast<long long>(Under(destination, QDir::Files).size()),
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
    // exFAT and FAT get the strict form from the start.
    if (!refused.isEmpty() && !disk.TakesBackslash) {
      const QString told = Told(destination, refused, QString(refused).replace('\\', '_'), kForOtherSystems);
      QVERIFY2(outcome.Log.count(told) == 1, qPrintable(log));
    }
    QVERIFY2(!log.contains("does not take"), qPrintable(log));
  }
  // A disk that refuses one album's name, whatever error it answers, costs
  // that album nothing: its photos go to the next name of the way down it
  // takes (the strict form, the plain letters), told once with the name it
  // refused and why, and the album after it is copied. The count is the
  // files on the disk, and nothing is told as full: the disk takes other
  // names, whether its driver reports its sizes or none (as some FUSE
  // drivers do).
  void refusedNameCostsItsAlbumNothing_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("refused"); // what in a name the disk refuses
    QTest::addColumn<QString>("folder");  // where the album's photos go
    QTest::addColumn<bool>("sizes");      // the disk reports its sizes
    const QList<std::tuple<const char*, const char*, const char*>> titles{
        {"Back\\slash", "\\", "Back_slash"},
        {"Caf\u00e9", "\u00e9", "Cafe"},
        {"Party \U0001F389", "\U0001F389", "Party _"}};
    for (const bool sizes : {true, false})
      for (const char* error :
           {"EPERM", "EACCES", "EINVAL", "EILSEQ", "ENAMETOOLONG", "EIO", "ENOSPC", "EEXIST"})
        for (const auto& [title, refused, folder] : titles)
          QTest::addRow("%s, %s: %s", sizes ? "sizes" : "no sizes", error, title)
              << error << QString::fromUtf8(title) << QString::fromUtf8(refused) << QString::fromUtf8(folder)
              << sizes;
  }
  void refusedNameCostsItsAlbumNothing() {
    QFETCH(QString, error);
    QFETCH(QString, title);
    QFETCH(QString, refused);
    QFETCH(QString, folder);
    QFETCH(bool, sizes);
    QString destination;
    QStringList options{"--refuse", refused, "--refuse-error", error};
    if (!sizes) options << "--no-sizes";
    if (const QString why = MountFaultFs(_images->filePath("backing"), options, destination); !why.isEmpty())
      QSKIP(qPrintable(why));
    QVERIFY(WriteDevice(_device->root, kSmall, 6, {{"Before", {0, 1}}, {title, {2, 3}}, {"After", {4, 5}}}));
    const Outcome outcome = Export(_device->Load(), destination, 2, 8);
    const QString log = outcome.Log.join('\n');
    QCOMPARE(int(outcome.Ending), int(PhotoExportRun::Ending::Complete));
    QCOMPARE(outcome.Detail, QString());
    QVERIFY2(!log.contains("full") && !log.contains("stops") && !log.contains("Skipped"), qPrintable(log));
    for (const QString& album : {QStringLiteral("Before"), QStringLiteral("After"), folder})
      QCOMPARE(Under(destination + '/' + album, QDir::Files).size(), 2);
    QCOMPARE(outcome.Written, std::int64_t(6));
    QCOMPARE(qsizetype(outcome.Written), Under(destination, QDir::Files).size());
    const QString why = QStringLiteral(": the disk does not take the name %1/%2 (%3)")
                            .arg(destination, title, platform::ErrorWords(ErrorNamed(error)));
    QVERIFY2(outcome.Log.count(Told(destination, title, folder, why)) == 1, qPrintable(log));
    QCOMPARE(outcome.Renamed,
             QStringLiteral("1 album was copied into a folder named other than its title (see the log)."));
  }

  // A disk that refuses every name of an album's way down fails only that
  // album's photos, told with the names and the disk's answers, and counted
  // apart from those that could not be written; the disk is asked each name
  // once, and judged by one probe, for the album, whose photos after the
  // first are not written. Where it refuses to remove files (a folder that
  // only takes new ones), no probe file is left.
  void everyNameRefusedCostsItsAlbumAlone_data() {
    QTest::addColumn<QStringList>("kept"); // what in a path the disk does not remove
    QTest::addColumn<int>("workers");
    for (const int workers : {1, 8}) {
      QTest::addRow("removes, %d workers", workers) << QStringList{} << workers;
      QTest::addRow("removes no hidden file, %d workers", workers) << QStringList{".snapwick"} << workers;
      QTest::addRow("removes nothing in the copy, %d workers", workers)
          << QStringList{"Snapwick 1"} << workers;
    }
  }
  void everyNameRefusedCostsItsAlbumAlone() {
    QFETCH(QStringList, kept);
    QFETCH(int, workers);
    const QString backing = _images->filePath("backing");
    QStringList options{"--refuse", "\u00e9", "--refuse", "Cafe", "--refuse", "Album 2", "--no-sizes"};
    for (const QString& text : kept)
      options << "--keep" << text;
    QString destination;
    if (const QString why = MountFaultFs(backing, options, destination); !why.isEmpty())
      QSKIP(qPrintable(why));
    QVERIFY(WriteDevice(_device->root, kSmall, 14,
                        {{"Before", {0, 1}}, {"Caf\u00e9", Range(2, 12)}, {"After", {12, 13}}}));
    const Outcome outcome = Export(_device->Load(), destination, workers, 4 * workers);
    const QString log = outcome.Log.join('\n');
    QCOMPARE(int(outcome.Ending), int(PhotoExportRun::Ending::Complete));
    QCOMPARE(outcome.Written, std::int64_t(4));
    const QStringList files = Under(destination, QDir::Files);
    QCOMPARE(qsizetype(outcome.Written), files.size() - files.filter("/.snapwick").size());
    QCOMPARE(outcome.Detail,
             QStringLiteral("10 photos could not be copied: the disk does not take the name of "
                            "their album or file (see the log)."));
    const QString words = platform::ErrorWords(EPERM);
    const QString why =
        QStringLiteral(": the disk does not take the name %1/Caf\u00e9: %2, nor %1/Cafe: %2, nor "
                       "%1/Album 2: %2")
            .arg(destination, words);
    QVERIFY2(log.count(why) == 10, qPrintable(log));
    QVERIFY2(!log.contains("full") && !log.contains("stops"), qPrintable(log));
    QCOMPARE(Under(destination, QDir::Dirs).size(), 2);
    const QStringList hidden = Under(backing, QDir::AllEntries).filter("/.snapwick");
    const QStringList probes = hidden.filter("/.snapwick-probe") + hidden.filter("/.snapwick-twin");
    QVERIFY2(probes.isEmpty(), qPrintable(probes.join('\n')));
    // The files of the photos under way as the album's names were refused,
    // one a worker, stay where the disk does not remove them; no photo after
    // them is written.
    QVERIFY2(hidden.size() <= (kept.isEmpty() ? 0 : workers), qPrintable(hidden.join('\n')));
  }

  // On a disk whose type does not tell that its names must open on every
  // system, the first name it refuses does: every album after it gets the
  // strict form, told as changed, while those before keep their names.
  void namesAfterARefusalEverySystemOpens() {
    QString destination;
    if (const QString why =
            MountFaultFs(_images->filePath("backing"),
                         {"--refuse", "\\", "--refuse-error", "EINVAL", "--no-sizes"}, destination);
        !why.isEmpty())
      QSKIP(qPrintable(why));
    const QStringList titles{"CON", "Back\\slash", "nul.txt", "Trip."};
    QVERIFY(WriteDevice(_device->root, kSmall, int(titles.size()), Albums(titles, 1)));
    // One photo after the other: the refusal comes before the albums after it.
    const Outcome outcome = Export(_device->Load(), destination, 1, 1);
    const QString log = outcome.Log.join('\n');
    QCOMPARE(int(outcome.Ending), int(PhotoExportRun::Ending::Complete));
    QCOMPARE(outcome.Written, std::int64_t(titles.size()));
    QStringList made = QDir(destination).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    made.sort();
    QCOMPARE(made, (QStringList{"Back_slash", "CON", "Trip_", "nul_.txt"}));
    const QString why = QStringLiteral(": the disk does not take the name %1/Back\\slash (%2)")
                            .arg(destination, platform::ErrorWords(EINVAL));
    QVERIFY2(outcome.Log.count(Told(destination, "Back\\slash", "Back_slash", why)) == 1, qPrintable(log));
    for (const auto& [asked, written] : {std::pair{"nul.txt", "nul_.txt"}, std::pair{"Trip.", "Trip_"}})
      QVERIFY2(outcome.Log.count(Told(destination, asked, written, kForOtherSystems)) == 1, qPrintable(log));
    QVERIFY2(!log.contains("\"CON\""), qPrintable(log));
    QCOMPARE(
        outcome.Renamed,
        QStringLiteral("3 albums were copied into folders named other than their titles (see the log)."));
  }

  // FAT through the FUSE driver, which reports no sizes and answers EPERM
  // for a name it does not take ("Café": it stores no long names beyond
  // ASCII): that album goes to its plain letters, names get the strict form
  // from the start, every photo is copied and nothing is told as full.
  void fatThroughFuseCopiesEveryAlbum() {
    QString destination;
    if (const QString why = Mount(kFuseFat, destination); !why.isEmpty()) QSKIP(qPrintable(why));
    const QStringList titles{"Caf\u00e9", "Summer", "Back\\slash", "Winter"};
    QVERIFY(WriteDevice(_device->root, kSmall, int(titles.size() * 10), Albums(titles, 10)));
    const Outcome outcome = Export(_device->Load(), destination, 2, 8);
    const QString log = outcome.Log.join('\n');
    QCOMPARE(int(outcome.Ending), int(PhotoExportRun::Ending::Complete));
    QCOMPARE(outcome.Detail, QString());
    QCOMPARE(outcome.Written, std::int64_t(40));
    QCOMPARE(qsizetype(outcome.Written), Under(destination, QDir::Files).size());
    for (const char* folder : {"Cafe", "Summer", "Back_slash", "Winter"})
      QCOMPARE(Under(destination + '/' + folder, QDir::Files).size(), 10);
    const QString why = QStringLiteral(": the disk does not take the name %1/Caf\u00e9 (%2)")
                            .arg(destination, platform::ErrorWords(EPERM));
    QVERIFY2(outcome.Log.count(Told(destination, "Caf\u00e9", "Cafe", why)) == 1, qPrintable(log));
    QVERIFY2(outcome.Log.count(Told(destination, "Back\\slash", "Back_slash", kForOtherSystems)) == 1,
             qPrintable(log));
    QVERIFY2(!log.contains("full") && !log.contains("Skipped"), qPrintable(log));
  }

  // A FAT disk through the FUSE driver answers EPERM when full, for a new
  // folder and a write alike, and reports no sizes: the copy that fills it
  // stops as full, and the headless exporter that finds it full tells so of
  // the folder it could not make.
  void fullFatThroughFuseToldAsFull() {
    QString destination;
    if (const QString why = MountFullFat(1500, destination, true); !why.isEmpty()) QSKIP(qPrintable(why));
    QVERIFY(WriteDevice(_device->root, kNoise, 12, {{"First", Range(0, 6)}, {"Second", Range(6, 12)}}));
    const Outcome outcome = Export(_device->Load(), destination, 2, 8);
    const QString log = outcome.Log.join('\n');
    QVERIFY2(outcome.Ending == PhotoExportRun::Ending::DiskFull, qPrintable(log));
    QVERIFY2(outcome.Detail.contains("the disk is full"), qPrintable(outcome.Detail));
    QVERIFY2(!outcome.Detail.contains("cannot be written to"), qPrintable(outcome.Detail));
    QVERIFY2(log.contains("; the disk is full"), qPrintable(log));
    QVERIFY2(outcome.Written > 0 && outcome.Written < 12, qPrintable(QString::number(outcome.Written)));
    QCOMPARE(qsizetype(outcome.Written), Under(destination, QDir::Files).size());
  }
  void exporterToldOfAFullFatThroughFuse() {
    QString destination;
    if (const QString why = MountFullFat(0, destination, false); !why.isEmpty()) QSKIP(qPrintable(why));
    QVERIFY(WriteDevice(_device->root, kSmall, 2, {{"First", {0, 1}}}));
    const QString temporary = _images->filePath("tmp");
    QVERIFY(QDir().mkpath(temporary));
    QProcess exporter;
    StartExporter(exporter, {_device->root, destination, "--jobs", "2"}, temporary);
    const ExporterRan ran = WaitForExporter(exporter, 60000);
    QCOMPARE(ran.Status, 1);
    QVERIFY2(ran.Errors.contains(
                 QStringLiteral("could not create the folder %1: the disk is full").arg(destination)),
             qPrintable(ran.Errors));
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
    _disks->Mounted(backing);
    QString destination;
    const QStringList options = error.isEmpty() ? QStringList{} : QStringList{"--full-error", error};
    if (const QString why = MountFaultFs(backing, options, destination); !why.isEmpty())
      QSKIP(qPrintable(why));
    QVERIFY(WriteDevice(_device->root, kNoise, 12, {{"First", Range(0, 6)}, {"Second", Range(6, 12)}}));
    const Outcome outcome = Export(_device->Load(), destination, 2, 8);
    QCOMPARE(int(outcome.Ending), int(PhotoExportRun::Ending::DiskFull));
    QVERIFY2(outcome.Detail.contains("the disk is full"), qPrintable(outcome.Detail));
    QVERIFY2(!outcome.Detail.contains("cannot be written to"), qPrintable(outcome.Detail));
    QVERIFY(outcome.Written > 0 && outcome.Written < 12);
    QCOMPARE(qsizetype(outcome.Written), Under(destination, QDir::Files).size());
  }

  // Disks made to be carried between systems get names every system opens,
  // from the start, whether the kernel or a FUSE driver serves them: a
  // device name of the other system (its ports 0 and ¹ ² ³ too), or a name
  // that ends in a dot, takes the replacement, told once as changed. Other
  // disks keep the names as they are.
  void namesEverySystemOpens_data() {
    QTest::addColumn<Disk>("disk");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("folders"); // of the titles, in order
    const QStringList titles{"CON", "nul.txt", "Aux", "COM1", "Trip.", "com0", "LPT0.tar.gz"};
    const QStringList strict{"CON_", "nul_.txt", "Aux_", "COM1_", "Trip_", "com0_", "LPT0_.tar.gz"};
    // The FUSE FAT driver stores no long names beyond ASCII.
    const QStringList superscripts{"COM\u00B9", "lpt\u00B2.jpg", "Com\u00B3"};
    const QStringList superscriptsStrict{"COM\u00B9_", "lpt\u00B2_.jpg", "Com\u00B3_"};
    QTest::newRow("exFAT") << kExFat << titles + superscripts << strict + superscriptsStrict;
    QTest::newRow("NTFS, as desktops mount it")
        << kNtfs << titles + superscripts << strict + superscriptsStrict;
    QTest::newRow("FAT through FUSE") << kFuseFat << titles << strict;
    QTest::newRow("ext4") << kExt4 << titles + superscripts << titles + superscripts;
  }
  void namesEverySystemOpens() {
    QFETCH(Disk, disk);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, folders);
    QString destination;
    if (const QString why = Mount(disk, destination); !why.isEmpty()) QSKIP(qPrintable(why));
    QVERIFY(WriteDevice(_device->root, kSmall, int(titles.size()), Albums(titles, 1)));
    const Outcome outcome = Export(_device->Load(), destination, 2, 8);
    const QString log = outcome.Log.join('\n');
    QCOMPARE(int(outcome.Ending), int(PhotoExportRun::Ending::Complete));
    QVERIFY2(!log.contains("Skipped") && !log.contains("does not take"), qPrintable(log));
    QCOMPARE(outcome.Written, std::int64_t(titles.size()));
    QCOMPARE(qsizetype(outcome.Written), Under(destination, QDir::Files).size());
    for (qsizetype i = 0; i < titles.size(); ++i) {
      const QString told = Told(destination, titles[i], folders[i], kForOtherSystems);
      QVERIFY2(outcome.Log.count(told) == (titles[i] == folders[i] ? 0 : 1), qPrintable(log));
    }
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
