// The export's files and workers: a file appears whole under its name or not
// at all, and a stopped pool leaves exactly the files whose results it gave.
#include "AtomicFile.h"
#include "ExportCounts.h"
#include "ExportFolders.h"
#include "ExportWorkerPool.h"

#include <QBuffer>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <ReadOnlyFile.h>
#include <cerrno>
#include <future>

namespace {

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

const std::uint8_t* Bytes(const QByteArray& data) {
  return reinterpret_cast<const std::uint8_t*>(data.constData());
}

constexpr qsizetype kNoiseBytes = 518400;

// 720 x 480 YUV 4:2:0 renditions of noise, one after another in one file:
// real work for the encoder.
std::shared_ptr<const ReadOnlyFile> NoiseFile(const QString& path, int count) {
  QByteArray bytes(kNoiseBytes * count, 0);
  unsigned seed = 1;
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = char(seed >> 24);
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return nullptr;
  file.close();
  return ReadOnlyFile::Open(FolderItem(path));
}

// An original of 2000 x 1500 pixels, the same one at every offset; its header
// states a picture whose memory the format table did not foresee.
std::shared_ptr<const ReadOnlyFile> OriginalsFile(const QString& path, int count, qsizetype& size) {
  QImage image(2000, 1500, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgb(x % 251, y % 241, (x * y) % 239));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPEG", 90)) return nullptr;
  size = jpeg.size();
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(jpeg.repeated(count)) != size * count) return nullptr;
  file.close();
  return ReadOnlyFile::Open(FolderItem(path));
}

struct Renditions {
  std::shared_ptr<const ReadOnlyFile> File;
  RenditionFacts Facts;
  qsizetype Size = 0;
};

// `count` renditions of a kind: "noise" (raw 4:2:0) or "originals" (JPEG files).
Renditions Make(const QString& kind, const QString& folder, int count) {
  if (kind == "originals") {
    Renditions r{nullptr, {GlobalEnums::PixelFormat::FullResolution, 0, 0, 1}, 0};
    r.File = OriginalsFile(folder + "/originals.ithmb", count, r.Size);
    return r;
  }
  return {NoiseFile(folder + "/noise.ithmb", count),
          {GlobalEnums::PixelFormat::YUV420Planar, 720, 480, 1067},
          kNoiseBytes};
}

// The photos' results among `results`: the flushes of their files come with them.
std::vector<ExportResult> PhotosAmong(std::vector<ExportResult> results) {
  std::erase_if(results, [](const ExportResult& r) { return r.JobKind != ExportJob::Kind::Photo; });
  return results;
}

// The export folder `folder`, held.
std::shared_ptr<ExportFolders> Folders(const QString& folder) {
  return std::make_shared<ExportFolders>(FolderHandle::Open(FolderItem(folder)));
}

// Photo `sequence` for the album folder "Album" of `folders`.
ExportJob Photo(std::uint64_t sequence, const std::shared_ptr<ExportFolders>& folders,
                const Renditions& renditions) {
  ExportJob job;
  job.Sequence = sequence;
  job.Facts = renditions.Facts;
  const std::int64_t offset = std::int64_t(sequence) * renditions.Size;
  // An original runs to the end of its file, as the export reads it.
  const std::int64_t length = renditions.Facts.Format == GlobalEnums::PixelFormat::FullResolution
                                  ? renditions.File->Size() - offset
                                  : renditions.Size;
  job.Source = {renditions.File, offset, length};
  job.Folders = folders;
  job.Album = QStringLiteral("Album");
  job.FileName = QStringLiteral("photo %1.jpg").arg(sequence);
  job.Cost = RenditionEncoder::WorkingBytes(job.Facts, length);
  return job;
}

// Plays `events` on `counts`, each "<album folder> <photo> <outcome> [<its
// folder on the disk>]" (outcome W written, F refused for want of
// descriptors, U unreadable), "again <album folder> <photo>" (a photo listed
// a second time), "named <asked> <on the disk>", or "flush <folder on the
// disk> <photo>" (its file's flush failed and it was removed), or "kept
// <folder on the disk> <photo>" (its flush failed and it could not be removed).
void Play(ExportCounts& counts, const QStringList& events) {
  const auto file = [](const QString& folder, const QString& photo) { return folder + " " + photo + ".jpg"; };
  for (const QString& event : events) {
    const QStringList word = event.split(' ');
    if (word[0] == "again") {
      counts.CountAgain(word[1], file(word[1], word[2]));
    } else if (word[0] == "named") {
      counts.TakesAs(word[1], word[2]);
    } else if (word[0] == "flush") {
      counts.TakeOut(word[1], file(word[1], word[2]), PhotoOutcome::WriteFailed);
    } else if (word[0] == "kept") {
      counts.Unsettled(word[1], file(word[1], word[2]));
    } else {
      const PhotoOutcome outcome = word[2] == "W"   ? PhotoOutcome::Written
                                   : word[2] == "F" ? PhotoOutcome::TooManyFiles
                                                    : PhotoOutcome::Unreadable;
      const QString onDisk = word.value(3);
      if (counts.Claim(word[0], file(word[0], word[1])))
        counts.Count(word[0], file(word[0], word[1]), onDisk, onDisk.isEmpty() ? QString() : file(onDisk, word[1]),
                     outcome);
    }
  }
}

std::int64_t NotCopiedFiles(const ExportCounts& counts) {
  std::int64_t files = 0;
  for (int outcome = 0; outcome < kPhotoOutcomes; ++outcome)
    files += counts.NotCopied(PhotoOutcome(outcome));
  return files;
}

} // namespace

class ExportPipelineTest : public QObject {
  Q_OBJECT

private slots:
  // Until Commit the name holds what it held before (nothing, or an older
  // file), then all of the new bytes, and nothing else is left in the folder.
  void fileAppearsWhole_data() {
    QTest::addColumn<bool>("older");
    QTest::newRow("a new name") << false;
    QTest::newRow("over an older file") << true;
  }
  void fileAppearsWhole() {
    QFETCH(bool, older);
    QTemporaryDir dir;
    const QByteArray data(3 << 20, 'p');
    QFile target(dir.filePath("a.jpg"));
    if (older) {
      QVERIFY(target.open(QIODevice::WriteOnly) && target.write("old") == 3);
      target.close();
    }
    const FolderHandle held = FolderHandle::Open(FolderItem(dir.path()));
    {
      AtomicFile file(held, "a.jpg");
      QVERIFY(file.Write(Bytes(data), data.size(), [] { return true; }));
      if (older) {
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), QByteArray("old"));
        target.close();
      } else {
        QVERIFY(!target.exists());
      }
      QVERIFY(file.CommitInto(held));
      const WrittenFile written = file.TakeWritten(held, {}, 0);
      int error = 0, removeError = 0;
      QVERIFY(AtomicFile::FlushToDisk(written, error, removeError));
      QVERIFY(AtomicFile::FlushToDisk(held, error));
    }
    QCOMPARE(Entries(dir.path()), QStringList{"a.jpg"});
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), data);
  }

  void failureLeavesNothing_data() {
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("error");
    QTest::newRow("folder gone") << false << false << ENOENT;
    QTest::newRow("stopped while writing") << true << true << ECANCELED;
  }
  void failureLeavesNothing() {
    QFETCH(bool, folderExists);
    QFETCH(bool, stopped);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("gone")));
    const FolderHandle folder =
        FolderHandle::Open(FolderItem(folderExists ? dir.path() : dir.filePath("gone")));
    if (!folderExists) QVERIFY(QDir().rmdir(dir.filePath("gone")));
    const QByteArray data(3 << 20, 'p');
    int chunks = 0;
    {
      AtomicFile file(folder, "a.jpg");
      QVERIFY(!file.Write(Bytes(data), data.size(), [&] { return !stopped || chunks++ < 1; }));
      QCOMPARE(file.Error(), error);
      QVERIFY(file.ErrorString().contains("a.jpg"));
    }
    QCOMPARE(Entries(dir.path()), QStringList{});
  }

  void outcomes_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("outcome");
    QTest::newRow("no space") << ENOSPC << int(PhotoOutcome::DiskFull);
    QTest::newRow("quota") << EDQUOT << int(PhotoOutcome::DiskFull);
    QTest::newRow("read-only file system") << EROFS << int(PhotoOutcome::ReadOnly);
    QTest::newRow("no permission") << EACCES << int(PhotoOutcome::ReadOnly);
    QTest::newRow("input/output") << EIO << int(PhotoOutcome::WriteFailed);
    QTest::newRow("name too long") << ENAMETOOLONG << int(PhotoOutcome::WriteFailed);
    QTest::newRow("stopped") << ECANCELED << int(PhotoOutcome::Cancelled);
    QTest::newRow("held folder removed") << ENOENT << int(PhotoOutcome::FolderGone);
    QTest::newRow("no descriptor left") << EMFILE << int(PhotoOutcome::TooManyFiles);
    QTest::newRow("no descriptor left in the system") << ENFILE << int(PhotoOutcome::TooManyFiles);
  }
  void outcomes() {
    QFETCH(int, error);
    QFETCH(int, outcome);
    QCOMPARE(int(AtomicFile::OutcomeOf(error)), outcome);
  }

  // One record per file on the disk, whichever albums asked for it (a disk
  // that takes "Trip" and "trip" as one folder): a file written wins over an
  // earlier failure of it, also one counted before the disk named its album's
  // folder; photos that failed for one file count as one file not copied, the
  // others apart; a file taken out takes the photos copied with it along.
  // Copied and not copied files add up to the files a whole run makes.
  void countsFilesWhateverAlbumsShareThem_data() {
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("repeats");
    QTest::addColumn<int>("failed");        // files
    QTest::addColumn<int>("failedRepeats"); // photos not copied with a file counted already
    QTest::addColumn<int>("folders");
    QTest::newRow("a twin lands on a file written") << QStringList{"Trip 1 W Trip", "trip 1 W Trip"} << 1 << 1 << 0 << 0 << 1;
    QTest::newRow("a twin writes a file that failed in a folder named")
        << QStringList{"Trip 2 W Trip", "Trip 1 F", "trip 1 W Trip"} << 2 << 1 << 0 << 0 << 1;
    QTest::newRow("a twin writes a file that failed before its folder was named")
        << QStringList{"Trip 1 F", "trip 1 W trip", "named Trip trip"} << 1 << 1 << 0 << 0 << 1;
    QTest::newRow("named before the failure is counted")
        << QStringList{"trip 1 W trip", "named Trip trip", "Trip 1 U"} << 1 << 1 << 0 << 0 << 1;
    QTest::newRow("a failure after the file was written, named later")
        << QStringList{"Trip 1 W Trip", "trip 1 U", "trip 2 W Trip"} << 2 << 1 << 0 << 0 << 1;
    QTest::newRow("both twins fail: one file")
        << QStringList{"Trip 2 W Trip", "trip 3 W Trip", "Trip 1 F", "trip 1 U"} << 2 << 0 << 1 << 1 << 1;
    QTest::newRow("both fail before the folder was named")
        << QStringList{"Trip 1 F", "trip 1 F", "Trip 2 W Trip", "named trip Trip"} << 1 << 0 << 1 << 1 << 1;
    QTest::newRow("the flush of a shared file fails")
        << QStringList{"Holiday 1 W Holiday", "holiday 1 W Holiday", "Holiday 2 W Holiday", "flush Holiday 1"}
        << 1 << 0 << 1 << 1 << 1;
    QTest::newRow("a twin lands on a file taken out")
        << QStringList{"Trip 1 W Trip", "flush Trip 1", "trip 1 W Trip"} << 0 << 0 << 1 << 1 << 0;
    QTest::newRow("listed twice, failing") << QStringList{"A 1 U", "again A 1"} << 0 << 0 << 1 << 1 << 0;
    QTest::newRow("listed twice, written") << QStringList{"A 1 W A", "again A 1"} << 1 << 1 << 0 << 0 << 1;
    QTest::newRow("listed twice in a twin that failed first")
        << QStringList{"Trip 1 F", "again Trip 1", "trip 1 W trip", "named Trip trip"} << 1 << 2 << 0 << 0 << 1;
    QTest::newRow("two albums of two folders") << QStringList{"A 1 W A", "B 1 U"} << 1 << 0 << 1 << 0 << 1;
  }
  void countsFilesWhateverAlbumsShareThem() {
    QFETCH(QStringList, events);
    QFETCH(int, files);
    QFETCH(int, repeats);
    QFETCH(int, failed);
    QFETCH(int, failedRepeats);
    QFETCH(int, folders);
    ExportCounts counts;
    Play(counts, events);
    QCOMPARE(counts.Files(), std::int64_t{files});
    QCOMPARE(counts.Repeats(), std::int64_t{repeats});
    QCOMPARE(NotCopiedFiles(counts), std::int64_t{failed});
    QCOMPARE(counts.NotCopiedRepeats(), std::int64_t{failedRepeats});
    QCOMPARE(counts.AlbumFolders(), std::int64_t{folders});
  }

  // A file kept though its flush failed is told as one the disk may not hold,
  // whether the flush's result came before its photo was counted or after,
  // with every photo copied with it.
  void keptFileIsToldWhenEverItsFlushFailed_data() {
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("unsettled"); // photos
    QTest::newRow("after its photo was counted") << QStringList{"A 1 W A", "A 2 W A", "kept A 1"} << 1;
    QTest::newRow("before its photo was counted") << QStringList{"kept A 1", "A 1 W A", "A 2 W A"} << 1;
    QTest::newRow("a twin's photo copied with it")
        << QStringList{"kept Trip 1", "Trip 1 W Trip", "trip 1 W Trip"} << 2;
    QTest::newRow("its photo failed after all") << QStringList{"kept A 1", "A 1 U", "A 2 W A"} << 0;
  }
  void keptFileIsToldWhenEverItsFlushFailed() {
    QFETCH(QStringList, events);
    QFETCH(int, unsettled);
    ExportCounts counts;
    Play(counts, events);
    QCOMPARE(counts.UnsettledPhotos(), std::int64_t{unsettled});
  }

  // Whenever Cancel comes, the files on disk are exactly the photos reported
  // written, and nothing is written or left behind afterwards: also when
  // originals wait for memory beyond a small budget.
  void cancelledPoolLeavesWhatItReported_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("cancelAfter"); // results taken before Cancel
    QTest::newRow("at once") << "noise" << 0;
    QTest::newRow("after a few") << "noise" << 3;
    QTest::newRow("late") << "noise" << 20;
    QTest::newRow("originals beyond the budget, at once") << "originals" << 0;
    QTest::newRow("originals beyond the budget, after a few") << "originals" << 3;
  }
  void cancelledPoolLeavesWhatItReported() {
    QFETCH(QString, kind);
    QFETCH(int, cancelAfter);
    QTemporaryDir dir, source;
    const auto folders = Folders(dir.path());
    const QString album = dir.filePath("Album");
    const Renditions renditions = Make(kind, source.path(), 24);
    QVERIFY(renditions.File);
    const auto pool = ExportWorkerPool::Start({.Workers = 4, .InFlight = 24, .MemoryBudget = 1 << 20});
    for (std::uint64_t i = 0; i < 24; ++i)
      pool->Submit(Photo(i, folders, renditions));
    std::vector<ExportResult> results;
    while (int(results.size()) < cancelAfter) {
      pool->WaitForResults(1000);
      for (ExportResult& r : PhotosAmong(pool->TakeResults()))
        results.push_back(r);
    }
    pool->Cancel();
    QVERIFY(QTest::qWaitFor([&] { return !pool->Committing(); }, 60000));
    for (ExportResult& r : PhotosAmong(pool->TakeResults()))
      results.push_back(r);
    QSet<QString> reported;
    for (const ExportResult& r : results)
      if (r.Outcome == PhotoOutcome::Written) reported << QStringLiteral("photo %1.jpg").arg(r.Sequence);
    QVERIFY(QTest::qWaitFor([&] { return pool->Idle(); }, 60000));
    for (const ExportResult& r : PhotosAmong(pool->TakeResults()))
      QCOMPARE(int(r.Outcome), int(PhotoOutcome::Cancelled));
    const QStringList files = Entries(album);
    QCOMPARE(QSet<QString>(files.begin(), files.end()), reported);
    // Nothing is left where the files were written before they were put in place.
    QCOMPARE(Entries(dir.path()), QStringList{});
  }

  // Originals whose pictures each take more than the whole budget: one at a
  // time goes beyond it, the others wait for it, and all of them are written.
  void originalsBeyondTheBudgetAllGetWritten() {
    QTemporaryDir dir, source;
    const auto folders = Folders(dir.path());
    const QString album = dir.filePath("Album");
    const Renditions renditions = Make("originals", source.path(), 6);
    QVERIFY(renditions.File);
    const auto pool = ExportWorkerPool::Start({.Workers = 3, .InFlight = 6, .MemoryBudget = 1 << 20});
    for (std::uint64_t i = 0; i < 6; ++i)
      pool->Submit(Photo(i, folders, renditions));
    QVERIFY(QTest::qWaitFor([&] { return pool->Idle(); }, 120000));
    const std::vector<ExportResult> results = PhotosAmong(pool->TakeResults());
    QCOMPARE(int(results.size()), 6);
    for (const ExportResult& r : results)
      QVERIFY2(r.Outcome == PhotoOutcome::Written, qPrintable(r.Why));
    for (const QString& name : Entries(album))
      QCOMPARE(QImage(album + "/" + name).size(), QSize(2000, 1500));
    QCOMPARE(Entries(album).size(), 6);
    QVERIFY(pool->HasRoomFor(1 << 30));
  }

  // A rendition beyond the end of its file (a local copy shorter than the
  // database says) is the photo's failure, with the reason.
  void unreadableRenditionSaysWhy() {
    QTemporaryDir dir, source;
    const auto folders = Folders(dir.path());
    const QString album = dir.filePath("Album");
    const Renditions renditions = Make("noise", source.path(), 1);
    QVERIFY(renditions.File);
    const auto pool = ExportWorkerPool::Start({.Workers = 1, .InFlight = 2, .MemoryBudget = 0});
    // The second rendition lies past the end of the file: its read comes back empty.
    pool->Submit(Photo(1, folders, renditions));
    QVERIFY(QTest::qWaitFor([&] { return pool->Idle(); }, 60000));
    const std::vector<ExportResult> results = pool->TakeResults();
    QCOMPARE(int(results.size()), 1);
    QCOMPARE(int(results[0].Outcome), int(PhotoOutcome::Unreadable));
    QVERIFY2(results[0].Why.contains("ends early"), qPrintable(results[0].Why));
    QCOMPARE(Entries(album), QStringList{});
  }

  // Jobs wait while the memory they would take is spoken for; one always fits.
  // The worker is held at its first photo until the queue has been looked at.
  void memoryBudgetBoundsTheQueue() {
    QTemporaryDir dir, source;
    const auto folders = Folders(dir.path());
    const QString album = dir.filePath("Album");
    const int count = 40;
    const Renditions renditions = Make("noise", source.path(), count);
    QVERIFY(renditions.File);
    std::promise<void> looked;
    std::shared_future<void> lookedAt = looked.get_future().share();
    const auto pool = ExportWorkerPool::Start(
        {.Workers = 1, .InFlight = 100, .MemoryBudget = 10 << 20, .Began = [lookedAt](const QString&) {
           lookedAt.wait();
         }});
    QVERIFY(pool->HasRoomFor(1 << 30));
    for (int i = 0; i < count; ++i)
      pool->Submit(Photo(std::uint64_t(i), folders, renditions));
    const bool full = !pool->HasRoomFor(6 << 20);
    looked.set_value();
    QVERIFY(full);
    QVERIFY(QTest::qWaitFor([&] { return pool->Idle(); }, 120000));
    QVERIFY(pool->HasRoomFor(1 << 30));
    QCOMPARE(int(PhotosAmong(pool->TakeResults()).size()), count);
    QCOMPARE(Entries(album).size(), count);
  }
};

QTEST_GUILESS_MAIN(ExportPipelineTest)
#include "ExportPipelineTest.moc"
