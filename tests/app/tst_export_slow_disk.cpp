// The copy page onto a Pictures folder on a disk that is slow but answers
// every call, as a cheap USB stick does: every flush of a file takes a set
// time, one after the other, or every write is served at 1 MB/s
// (fsync_fault_fs in a private mount namespace that the test enters before
// anything else). With one worker or eight, the copy waits for such a disk as
// long as it works: every photo copied, the page never says that the disk is
// not answering, and no photo is told as one the disk may not hold whole.
// Each row gives the disk more work in all than the copy's patience, each
// single call far less. Stop on the slowest disks brings the result page
// before the copy's end, its count the whole files on the disk.

#include "DiskPatience.h"
#include "ExportHelpers.h"
#include "FaultFsDisk.h"
#include "LeftOnDisk.h"
#include "NotAnsweringLine.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterForm.h"
#include "PrivateMounts.h"
#include "ShownEver.h"
#include "StaticTextFlickerFree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

// Only catches a copy that never ends.
constexpr int kDeadlineMs = 300000;

// A disk's slowness, and how many photos make a row on it: at least 1.25
// times the patience of work in all (a noise photo is a JPEG file of about 290 KB).
struct Speed {
  const char* Name;
  int FlushMs;
  qint64 BytesPerSecond;
  int Photos;
};
const QList<Speed> kSpeeds{
    {"flushes at once", 0, 0, 24},     {"flushes of 50 ms", 50, 0, 100}, {"flushes of 100 ms", 100, 0, 50},
    {"flushes of 250 ms", 250, 0, 20}, {"flushes of 1 s", 1000, 0, 6},   {"writes at 1 MB/s", 0, 1000000, 20},
};
const Speed kSlowestFlush = kSpeeds[4];
const Speed kSlowestWrites = kSpeeds[5];

PhotoExporterFinishedForm* ResultPage() {
  return TopPageAs<PhotoExporterFinishedForm>();
}

} // namespace

class ExportSlowDiskTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PagesWorld> _world;
  std::unique_ptr<FaultFsDisk> _disk;

  QString Export() const { return _world->Pictures() + "/Snapwick 1"; }

  // Pictures on the slow disk; why not, as a skip.
  QString MountSlowPictures(int flushMs, qint64 bytesPerSecond) {
    _disk = std::make_unique<FaultFsDisk>(_world->home.filePath("fs"));
    QStringList options{"--flush-ms", QString::number(flushMs)};
    if (bytesPerSecond > 0) options << "--write-rate" << QString::number(bytesPerSecond);
    return _disk->Mount(_world->Pictures(), options);
  }

  // Copy To Hard Drive of the noise device at `root` with `workers`; its page.
  PhotoExporterForm* StartCopy(const QString& root, int workers) {
    ShowSummary(root);
    if (!ClickToolbar("tbrHardDrive")) return nullptr;
    auto* exporter = TopPageAs<PhotoExporterForm>();
    if (exporter) exporter->Options.Workers = workers;
    return exporter;
  }

  // The flushes of files the disk has been asked for.
  int FlushesAsked() const { return int(_disk->Log().filter(QRegularExpression("^fsync ")).size()); }

  // The milliseconds of work the disk was given: its file flushes and the bytes of the photos.
  qint64 DiskWorkMs(int flushMs, qint64 bytesPerSecond) const {
    const qint64 flushes = FlushesAsked();
    qint64 bytes = 0;
    for (const QString& file : FilesUnder(Export()))
      bytes += QFileInfo(Export() + "/" + file).size();
    return flushes * flushMs + (bytesPerSecond > 0 ? bytes * 1000 / bytesPerSecond : 0);
  }

private slots:
  void init() { _world = std::make_unique<PagesWorld>(); }
  void cleanup() {
    SetDiskPatience(0);
    const bool checked = QTest::qWaitFor(VolumeChecksAnswered, 60000);
    // The pages first: a folder they hold open keeps the file system busy.
    MainWindowFWS::DestroyInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _disk.reset();
    _world.reset();
    QVERIFY2(checked, "a volume's iPod check never answered");
  }

  void slowDiskIsWaitedFor_data() {
    QTest::addColumn<int>("flushMs");
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<int>("photos");
    QTest::addColumn<int>("workers");
    for (const Speed& speed : kSpeeds)
      for (const int workers : {1, 8})
        QTest::addRow("%s, %d workers", speed.Name, workers)
            << speed.FlushMs << speed.BytesPerSecond << speed.Photos << workers;
  }
  void slowDiskIsWaitedFor() {
    QFETCH(int, flushMs);
    QFETCH(qint64, bytesPerSecond);
    QFETCH(int, photos);
    QFETCH(int, workers);
    const QString root = _world->AddVolume("Pod", NoiseDatabase(photos), NoiseFiles());
    QVERIFY(!root.isEmpty());
    if (const QString why = MountSlowPictures(flushMs, bytesPerSecond); !why.isEmpty())
      QSKIP(qPrintable(why));
    SetDiskPatience(kTestDiskPatienceMs);
    QElapsedTimer took;
    took.start();
    PhotoExporterForm* exporter = StartCopy(root, workers);
    QVERIFY(exporter);
    const ShownEver notAnswering(exporter->NotAnswering());
    QVERIFY2(QTest::qWaitFor([] { return ResultPage() != nullptr; }, kDeadlineMs), "the copy never ended");
    qInfo("%d photos in %.1f s", photos, took.elapsed() / 1000.0);
    QVERIFY2(!notAnswering.Shown(), "the page said that the disk is not answering");
    QCOMPARE(ResultPage()->txtDetail()->Text(), QString());
    QCOMPARE(ResultPage()->txtProgress()->Text(), QStringLiteral("Copied %1 photos in 1 albums").arg(photos));
    QCOMPARE(TallyOf(Export()).Photos, photos);
    QCOMPARE(DamagedFiles(Export()).join(", "), QString());
    QCOMPARE(LeftOnDisk(_world->Pictures()).join(", "), QString());
    // What makes the row: the disk was slower in all than the copy's patience.
    if (flushMs > 0 || bytesPerSecond > 0)
      QVERIFY2(DiskWorkMs(flushMs, bytesPerSecond) > kTestDiskPatienceMs,
               qPrintable(QString::number(DiskWorkMs(flushMs, bytesPerSecond))));
    QVERIFY(_world->Uncaught.isEmpty());
  }

  // Stop once photos are on the slowest disks and it has been asked to
  // flush them: the result page comes while photos are still to be copied,
  // without the page ever saying that the disk is not answering; its count is
  // the whole files on the disk once the disk has taken what it was given,
  // and the lines under it tell the photos left by Stop, and the few the disk
  // may not hold whole: what it was given to flush is paced to what it
  // flushes in a few seconds, and it flushes some of it before the copy stops
  // waiting for it.
  void stopOnASlowDisk_data() {
    QTest::addColumn<int>("flushMs");
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<int>("workers");
    for (const Speed& speed : {kSlowestFlush, kSlowestWrites})
      for (const int workers : {1, 8})
        QTest::addRow("%s, %d workers", speed.Name, workers)
            << speed.FlushMs << speed.BytesPerSecond << workers;
  }
  void stopOnASlowDisk() {
    QFETCH(int, flushMs);
    QFETCH(qint64, bytesPerSecond);
    QFETCH(int, workers);
    // Far more than the disk takes before Stop.
    const int photos = 100;
    const QString root = _world->AddVolume("Pod", NoiseDatabase(photos), NoiseFiles());
    QVERIFY(!root.isEmpty());
    if (const QString why = MountSlowPictures(flushMs, bytesPerSecond); !why.isEmpty())
      QSKIP(qPrintable(why));
    SetDiskPatience(kTestDiskPatienceMs);
    PhotoExporterForm* exporter = StartCopy(root, workers);
    QVERIFY(exporter);
    const ShownEver notAnswering(exporter->NotAnswering());
    QVERIFY(
        QTest::qWaitFor([&] { return TallyOf(Export()).Photos >= 2 && FlushesAsked() >= 2; }, kDeadlineMs));
    QElapsedTimer sinceStop;
    sinceStop.start();
    QVERIFY(ClickToolbar("tbrStop"));
    QVERIFY2(QTest::qWaitFor([] { return ResultPage() != nullptr; }, kDeadlineMs),
             "Stop never ended the copy");
    const qint64 resultMs = sinceStop.elapsed();
    const QString told = ResultPage()->txtProgress()->Text();
    const QStringList lines = ResultPage()->txtDetail()->Text().split(u'\n', Qt::SkipEmptyParts);
    const int copied = told.section(u' ', 1, 1).toInt();
    qInfo("the result came %lld ms after Stop: %s; %s", resultMs, qPrintable(told),
          qPrintable(lines.join("; ")));
    QVERIFY2(!notAnswering.Shown(), "the page said that the disk is not answering");
    QVERIFY2(copied < photos, qPrintable(told));
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first(), StoppedLine(photos - copied));
    const int unsettled = lines.size() > 1 ? lines[1].section(u' ', 0, 0).toInt() : 0;
    QVERIFY(lines.size() == 1 || lines[1] == UnsettledLine(unsettled));
    QCOMPARE(lines.size(), unsettled > 0 ? 2 : 1);
    QTRY_COMPARE_WITH_TIMEOUT(CopiedLine(TallyOf(Export())), told, kDeadlineMs);
    QTRY_COMPARE_WITH_TIMEOUT(DamagedFiles(Export()).join(", "), QString(), kDeadlineMs);
    QVERIFY2(unsettled == 0 || unsettled < copied,
             "every photo copied was told as one the disk may not hold whole");
    QCOMPARE(LeftOnDisk(_world->Pictures()).join(", "), QString());
    QVERIFY(_world->Uncaught.isEmpty());
  }
};

int main(int argc, char** argv) {
  const QString refused = PrivateMounts::EnterInProcess();
  if (!refused.isEmpty()) return PrivateMounts::Skip(refused);
  QApplication app(argc, argv);
  ExportSlowDiskTest test;
  return PrivateMounts::Run(test, argc, argv);
}

#include "tst_export_slow_disk.moc"
