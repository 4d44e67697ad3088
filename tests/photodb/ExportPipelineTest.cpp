// The export's files and workers: a file appears whole under its name or not
// at all, and a stopped pool leaves exactly the files whose results it gave.
#include "AtomicFile.h"
#include "ExportWorkerPool.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

namespace {

// Hidden files are listed too, so a leftover temporary file would show up.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

const std::uint8_t* Bytes(const QByteArray& data) {
  return reinterpret_cast<const std::uint8_t*>(data.constData());
}

// A 720 x 480 YUV 4:2:0 rendition of noise: real work for the encoder.
QByteArray Noise(unsigned seed) {
  // 720 × 480 luma bytes plus two quarter-size chroma planes come to 518400 bytes.
  QByteArray bytes(518400, 0);
  for (char& c : bytes) {
    // A linear congruential step seeded with the sequence number gives each photo different bytes,
    // reproducible from run to run; only the top byte is kept.
    seed = seed * 1664525u + 1013904223u;
    c = char(seed >> 24);
  }
  return bytes;
}

ExportJob Photo(std::uint64_t sequence, const QString& folder) {
  ExportJob job;
  job.Sequence = sequence;
  job.Facts = {GlobalEnums::PixelFormat::YUV420Planar, 720, 480, 1067};
  job.Data = Noise(unsigned(sequence));
  job.Folder = folder;
  job.FileName = QStringLiteral("photo %1.jpg").arg(sequence);
  // Each job costs 4 MiB, the figure the memory-budget test counts against.
  job.Cost = 4 << 20;
  return job;
}

} // namespace

class ExportPipelineTest : public QObject {
  Q_OBJECT

private slots:
  void fileAppearsWhole() {
    QTemporaryDir dir;
    const QByteArray data(3 << 20, 'p');
    QFile old(dir.filePath("a.jpg"));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    {
      AtomicFile file(dir.path(), "a.jpg");
      // The callback always returns true, so every chunk is written.
      QVERIFY(file.Write(Bytes(data), data.size(), [] { return true; }));
      // Until Commit, the old file and the temporary file sit side by side.
      QCOMPARE(Entries(dir.path()).size(), 2); // the old file and the written temporary one
      QVERIFY(file.Commit());
    }
    // After Commit only "a.jpg" is left, and it holds the new bytes.
    QCOMPARE(Entries(dir.path()), QStringList{"a.jpg"});
    QFile written(dir.filePath("a.jpg"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), data);
    int error = 0;
    QVERIFY(AtomicFile::SyncFolder(dir.path(), error));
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
    const QString folder = folderExists ? dir.path() : dir.filePath("gone");
    const QByteArray data(3 << 20, 'p');
    int chunks = 0;
    {
      AtomicFile file(folder, "a.jpg");
      // When stopped, the callback allows the first chunk and refuses the next, since chunks++ < 1
      // holds only for 0.
      QVERIFY(!file.Write(Bytes(data), data.size(), [&] { return !stopped || chunks++ < 1; }));
      QCOMPARE(file.Error(), error);
      QVERIFY(file.ErrorString().contains("a.jpg"));
    }
    // Neither failure leaves a temporary file or a partial file behind.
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
  }
  void outcomes() {
    QFETCH(int, error);
    QFETCH(int, outcome);
    QCOMPARE(int(AtomicFile::OutcomeOf(error)), outcome);
  }

  // Whenever Cancel comes, the files on disk are exactly the photos reported
  // written, and nothing is written or left behind afterwards.
  void cancelledPoolLeavesWhatItReported_data() {
    QTest::addColumn<int>("cancelAfter"); // results taken before Cancel
    QTest::newRow("at once") << 0;
    QTest::newRow("after a few") << 3;
    QTest::newRow("late") << 20;
  }
  void cancelledPoolLeavesWhatItReported() {
    QFETCH(int, cancelAfter);
    QTemporaryDir dir;
    ExportWorkerPool pool({4, 24, 0, RenditionEncoder::Output::Jpeg});
    for (std::uint64_t i = 0; i < 24; ++i)
      pool.Submit(Photo(i, dir.path()));
    std::vector<ExportResult> results;
    // Takes results until cancelAfter have arrived, waiting up to a second each time.
    while (int(results.size()) < cancelAfter) {
      pool.WaitForResults(1000);
      for (ExportResult& r : pool.TakeResults())
        results.push_back(r);
    }
    // Waiting until no commit is in progress lets files committed during Cancel be reported before
    // the check.
    pool.Cancel();
    while (pool.Committing())
      QTest::qSleep(1);
    for (ExportResult& r : pool.TakeResults())
      results.push_back(r);
    QSet<QString> reported;
    for (const ExportResult& r : results)
      if (r.Outcome == PhotoOutcome::Written) reported << QStringLiteral("photo %1.jpg").arg(r.Sequence);
    // Once the pool is idle, any later result must be Cancelled and no further file may appear.
    QVERIFY(QTest::qWaitFor([&] { return pool.Idle(); }, 60000));
    for (const ExportResult& r : pool.TakeResults())
      QCOMPARE(int(r.Outcome), int(PhotoOutcome::Cancelled));
    const QStringList files = Entries(dir.path());
    QCOMPARE(QSet<QString>(files.begin(), files.end()), reported);
  }

  // Jobs wait while the memory they would take is spoken for; one always fits.
  void memoryBudgetBoundsTheQueue() {
    QTemporaryDir dir;
    ExportWorkerPool pool({1, 100, 10 << 20, RenditionEncoder::Output::Jpeg});
    // An empty pool accepts even a job above the budget, so one job always fits.
    QVERIFY(pool.HasRoomFor(1 << 30));
    pool.Submit(Photo(0, dir.path()));
    pool.Submit(Photo(1, dir.path()));
    // The two 4 MiB jobs hold 8 MiB, and 4 MiB more would exceed the 10 MiB budget.
    QVERIFY(!pool.HasRoomFor(4 << 20));
    QVERIFY(QTest::qWaitFor([&] { return pool.Idle(); }, 60000));
    // Finished jobs return their memory.
    QVERIFY(pool.HasRoomFor(1 << 30));
    QCOMPARE(int(pool.TakeResults().size()), 2);
    QCOMPARE(Entries(dir.path()), (QStringList{"photo 0.jpg", "photo 1.jpg"}));
  }
};

QTEST_GUILESS_MAIN(ExportPipelineTest)
#include "ExportPipelineTest.moc"
