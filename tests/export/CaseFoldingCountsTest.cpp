// What a run counts on a disk that takes two album titles as one folder (an
// exFAT stick, through its FUSE driver, as desktops mount it), when the photo
// two such albums share fails a first try for a passing cause: the process
// had no descriptor left, so the run tries it again on its own. Whichever
// album's try writes the file, the count is the files on the disk, each
// folder that holds one is flushed, and a photo that failed for good counts
// once for its file. The disk is mounted in a private mount namespace; where
// the kernel mounts no such disk here, the tests are skipped, with the reason.
#include "AlbumDevice.h"
#include "AtomicFile.h"
#include "ExportFolders.h"
#include "FuseExFat.h"
#include "PrivateMounts.h"
#include "TestDevice.h"
#include "UsedUpDescriptors.h"

#include <Exceptions.h>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <memory>

using namespace AlbumDevice;

namespace {

// The titles of the twin albums, as the disk takes them: one folder.
const QString kFirst = QStringLiteral("Trip"), kSecond = QStringLiteral("trip");

// The shared photo's file name as each album asks for it.
QString SharedFile(const QString& album) {
  return album + QStringLiteral(" 100.jpg");
}

} // namespace

class CaseFoldingCountsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestDevice> _device;
  std::unique_ptr<QTemporaryDir> _images;
  std::unique_ptr<FuseExFat> _disk;

  // The export folder on a new exFAT disk; why not, as a skip.
  QString Mount(QString& destination) {
    const QString point = _images->filePath("disk");
    QDir().mkpath(point);
    if (const QString why = _disk->Mount(_images->filePath("disk.img"), qint64(64) << 20, point);
        !why.isEmpty())
      return why;
    destination = point + "/Snapwick 1";
    return QDir().mkpath(destination) ? QString() : "cannot make " + destination;
  }

private slots:
  // UBSan looks up a class the first time an object of it is checked, and
  // needs descriptors to do so: a failed open's exception, met first while
  // none is left, would be told as a type error. It is met once before.
  void initTestCase() {
    try {
      throw IOException(QStringLiteral("Cannot open \"x\": Too many open files"), EMFILE);
    } catch (const RuntimeException& e) {
      QCOMPARE(e.ErrorNumber, EMFILE);
    }
  }
  void init() {
    _device = std::make_unique<TestDevice>();
    _images = std::make_unique<QTemporaryDir>();
    _disk = std::make_unique<FuseExFat>();
  }
  void cleanup() {
    _disk.reset();
    _images.reset();
    _device.reset();
  }

  // "Trip" and "trip" share photo 100 (beside other photos of each, or as
  // the only photo of each), and an album after them holds one more. The
  // shared photo's first try (of the first album, the second, or both) is
  // refused for want of descriptors, once (its try alone writes it) or twice
  // (it is not copied). One worker: each try is refused alone, and the
  // descriptors come back as it ends, before the run hears of it.
  void sharedPhotoRefusedForDescriptors_data() {
    QTest::addColumn<QList<Album>>("albums");
    QTest::addColumn<int>("refusals");        // of each try of the albums refused
    QTest::addColumn<QStringList>("refused"); // the albums whose try is refused
    QTest::addColumn<int>("failed");          // files not copied
    QTest::addColumn<int>("wholeRun");        // the files a run with no refusal makes
    const QList<std::tuple<const char*, QList<Album>, int>> layouts{
        {"beside other photos", {{kFirst, {0, 1}}, {kSecond, {2, 0}}, {"After", {3}}}, 4},
        {"the only photo", {{kFirst, {0}}, {kSecond, {0}}, {"After", {3}}}, 2},
    };
    const QList<std::tuple<const char*, int>> tries{
        {"written", 0}, {"refused once", 1}, {"refused twice", 2}};
    const QList<std::tuple<const char*, QStringList>> whose{
        {"first album", {kFirst}}, {"second album", {kSecond}}, {"both", {kFirst, kSecond}}};
    for (const auto& [layoutName, albums, wholeRun] : layouts)
      for (const auto& [tryName, refusals] : tries)
        for (const auto& [whoseName, refused] : whose) {
          if (refusals == 0 && refused.size() > 1) continue; // one row of nothing refused
          const bool bothFail = refusals == 2 && refused.size() == 2;
          // No folder on the disk tells that the disk takes both titles as one.
          if (bothFail && albums.first().Photos.size() == 1) continue;
          QTest::addRow("%s: %s, %s", layoutName, refusals == 0 ? "written" : tryName,
                        refusals == 0 ? "first try" : whoseName)
              << albums << refusals << refused << (bothFail ? 1 : 0) << wholeRun;
        }
  }
  void sharedPhotoRefusedForDescriptors() {
    QFETCH(QList<Album>, albums);
    QFETCH(int, refusals);
    QFETCH(QStringList, refused);
    QFETCH(int, failed);
    QFETCH(int, wholeRun);
    QString destination;
    if (const QString why = Mount(destination); !why.isEmpty()) QSKIP(qPrintable(why));
    QVERIFY(WriteDevice(_device->root, kSmall, 4, albums));
    const auto device = _device->Load();
    const auto& all = device->Photos()->Albums();
    const std::vector<std::shared_ptr<ImageAlbum>> exported(all.begin() + 1, all.end());
    // The descriptors are used up as the refused try begins (its file cannot
    // be made), and given back as it ends, on the worker's thread, before the
    // run hears of it (and tries that photo again, or takes it back).
    std::unique_ptr<UsedUpDescriptors> usedUp;
    QHash<QString, int> tried;
    PhotoExportRun::Options options;
    options.Workers = 1;
    options.Began = [&](const QString& fileName) {
      for (const QString& album : refused)
        if (fileName == SharedFile(album) && tried[fileName]++ < refusals) {
          usedUp = std::make_unique<UsedUpDescriptors>();
          // The flush of the file before may end meanwhile and close it.
          usedUp->HoldAgainstCloses();
        }
    };
    options.Ended = [&](const QString&) { usedUp.reset(); };
    PhotoExportRun run(exported, FolderItem(destination), options);
    QStringList log, flushed;
    run.Log = [&](const QString& line) { log << line; };
    run.Flushed = [&](const QString& path) { flushed << path; };
    run.Run();
    run.Finish();
    QVERIFY(!usedUp);
    for (const QString& album : refused)
      QCOMPARE(tried.value(SharedFile(album)), std::min(refusals + 1, 2));
    const QString told = log.join('\n');
    QCOMPARE(int(run.GetEnding()), int(PhotoExportRun::Ending::Complete));
    const QStringList files = Under(destination, QDir::Files);
    QCOMPARE(qsizetype(run.Written()), files.size());
    qsizetype photos = 0;
    for (const Album& album : albums)
      photos += album.Photos.size();
    const std::int64_t notCopied = run.NotCopied(PhotoOutcome::TooManyFiles);
    QCOMPARE(notCopied, std::int64_t{failed});
    QCOMPARE(run.Written() + notCopied, std::int64_t{wholeRun});
    QCOMPARE(run.Written() + run.Repeats() + notCopied + run.NotCopiedRepeats(), std::int64_t(photos));
    QCOMPARE(ExportReport::Detail(run, ExportReport::Count(exported)),
             failed == 0 ? QString()
                         : QStringLiteral("1 photo could not be copied: too many files are open."));
    // A photo told as skipped and then copied with another album's file is told so.
    const bool copiedAfterAll = refusals == 2 && failed == 0 && refused.contains(kFirst);
    QCOMPARE(log.filter("is copied after all").size(), copiedAfterAll ? 1 : 0);
    // Each file, and each folder that lists one, is on the disk.
    for (const QString& path : files + Under(destination, QDir::Dirs))
      QVERIFY2(flushed.contains(path), qPrintable(path + "\n" + told + "\nflushed: " + flushed.join(", ")));
    QCOMPARE(Under(destination, QDir::Dirs).size(), 2);
  }

  // A folder the disk says exists where a twin's title was to be made is
  // compared with the folders made without opening them, and let go of
  // before the one made is opened: with one descriptor free, as any album
  // has for its folder, the twin's place is the folder made, never a second
  // folder for one. With none free its place fails with that error (its
  // photo is tried again alone), told under its own title, not its twin's.
  // The folder a title the disk takes as a made one's is named without any
  // descriptor.
  void twinLookedForWithoutDescriptors() {
    QString destination;
    if (const QString why = Mount(destination); !why.isEmpty()) QSKIP(qPrintable(why));
    ExportFolders folders(FolderHandle::Open(FolderItem(destination)));
    QCOMPARE(folders.MakeAlbumFolder(kFirst).Name, kFirst);
    folders.LetGoOfOpenFolders();
    ExportFolders::AlbumPlace twin, refused;
    bool placed = false, lastTaken = false;
    QString named, why;
    {
      UsedUpDescriptors usedUp;
      QVERIFY(usedUp.Taken());
      usedUp.Free(1);
      twin = folders.MakeAlbumFolder(kSecond);
      placed = twin.Folder.IsValid();
      twin.Folder = {};
      folders.LetGoOfOpenFolders();
      named = folders.TakesAs(QStringLiteral("TRIP"));
      const FolderHandle last = folders.Destination().OpenFolder(kFirst); // the one free descriptor, taken
      lastTaken = last.IsValid();
      refused = folders.MakeAlbumFolder(kSecond);
      why = folders.WhyNoAlbumFolder(kSecond, refused);
    }
    QVERIFY(placed);
    QCOMPARE(twin.Name, kFirst);
    QVERIFY(lastTaken);
    QCOMPARE(named, kFirst);
    QVERIFY2(!refused.Folder, qPrintable(refused.Name));
    QVERIFY2(refused.Error == EMFILE || refused.Error == ENFILE, qPrintable(QString::number(refused.Error)));
    QCOMPARE(int(AtomicFile::OutcomeOf(refused.Error)), int(PhotoOutcome::TooManyFiles));
    QVERIFY2(why.contains(destination + '/' + kSecond + ':') && !why.contains(destination + '/' + kFirst),
             qPrintable(why));
    const ExportFolders::AlbumPlace again = folders.MakeAlbumFolder(kSecond);
    QVERIFY(again.Folder);
    QCOMPARE(again.Name, kFirst);
    QCOMPARE(QDir(destination).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{kFirst});
  }
};

int main(int argc, char** argv) {
  if (const QString refused = PrivateMounts::EnterInProcess(); !refused.isEmpty())
    return PrivateMounts::Skip(refused);
  QCoreApplication app(argc, argv);
  CaseFoldingCountsTest test;
  return PrivateMounts::Run(test, argc, argv);
}

#include "CaseFoldingCountsTest.moc"
