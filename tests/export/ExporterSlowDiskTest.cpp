// The headless exporter onto a disk that is slow but answers every call, as a
// cheap USB stick does: every flush of a file takes a set time, one after the
// other, or every write is served at 1 MB/s (fsync_fault_fs in a private
// mount namespace). However many jobs, the exporter waits for such a disk as
// long as it works: every photo copied, the disk never told as not
// answering, no photo told as one the disk may not hold whole, status 0. Each
// row gives the disk more work in all than the exporter's patience, each
// single call far less: the patience counts from the disk's last answer,
// never from the oldest call. A termination signal on the slowest disks ends
// the run before its end, and leaves on the disk only whole photos.

#include "ChildOfTest.h"
#include "DamagedFiles.h"
#include "DiskPatience.h"
#include "FaultFsDisk.h"
#include "FirstThreadEnded.h"
#include "LeftOnDisk.h"
#include "PrivateMounts.h"

#include <PhotoDbFixture.h>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <unistd.h>

namespace {

// Only catches a run that never ends: the slowest row takes half a minute.
constexpr int kDeadlineMs = 300000;

// A disk's slowness: each flush of a file taking FlushMs, or writes served at
// BytesPerSecond; and how many photos make a row on it.
struct Speed {
  const char* Name;
  int FlushMs;
  qint64 BytesPerSecond;
  int Photos;
};

// The photos of a row give the disk at least 1.25 times the patience of work
// in all (a noise photo is a JPEG file of about 290 KB).
const QList<Speed> kSpeeds{
    {"flushes at once", 0, 0, 24},     {"flushes of 50 ms", 50, 0, 100}, {"flushes of 100 ms", 100, 0, 50},
    {"flushes of 250 ms", 250, 0, 20}, {"flushes of 1 s", 1000, 0, 6},   {"writes at 1 MB/s", 0, 1000000, 20},
};
const Speed kSlowestFlush = kSpeeds[4];
const Speed kSlowestWrites = kSpeeds[5];

QStringList DiskOptions(int flushMs, qint64 bytesPerSecond) {
  QStringList options{"--flush-ms", QString::number(flushMs)};
  if (bytesPerSecond > 0) options << "--write-rate" << QString::number(bytesPerSecond);
  return options;
}

// The bytes of the files under `folder`.
qint64 BytesUnder(const QString& folder) {
  qint64 bytes = 0;
  for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
    bytes += file.size();
  return bytes;
}

struct Ran {
  QProcess::ExitStatus How = QProcess::CrashExit;
  int Status = -1;
  QString Out, Errors;
  qint64 Ms = 0;
};

} // namespace

class ExporterSlowDiskTest : public QObject {
  Q_OBJECT

  QTemporaryDir _trees;
  std::unique_ptr<QTemporaryDir> _dir;
  std::unique_ptr<FaultFsDisk> _disk;

  QString Path(const QString& relative) const { return _dir->filePath(relative); }
  QString Out() const { return Path("disk/out"); }
  QString Album() const { return Out() + "/Noise"; }

  // A device of `photos` noise photos in one album, "Noise", written the first time it is asked for.
  QString Device(int photos) {
    const QString root = _trees.filePath(QString::number(photos));
    if (!QFileInfo::exists(root) &&
        !PhotoDbFixture::WriteDeviceTree(root, PhotoDbFixture::NoiseDatabase(photos),
                                         PhotoDbFixture::NoiseFiles()))
      return {};
    return root;
  }

  // The disk at Path("disk"), slow as told; why not, as a skip.
  QString MountSlowDisk(int flushMs, qint64 bytesPerSecond) {
    _disk = std::make_unique<FaultFsDisk>(Path("fs"));
    return _disk->Mount(Path("disk"), DiskOptions(flushMs, bytesPerSecond));
  }

  void StartExporter(QProcess& exporter, int photos, int jobs, int patienceMs) {
    EndWithTest(exporter);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", Path("tmp"));
    SetDiskPatience(environment, patienceMs);
    exporter.setProcessEnvironment(environment);
    exporter.start(QStringLiteral(PHOTODB_EXPORT), {Device(photos), Out(), "--jobs", QString::number(jobs)});
  }

  static Ran Finished(QProcess& exporter, const QElapsedTimer& since) {
    Ran ran;
    if (!exporter.waitForFinished(kDeadlineMs)) return ran;
    ran.Ms = since.elapsed();
    ran.How = exporter.exitStatus();
    ran.Status = exporter.exitCode();
    ran.Out = QString::fromLocal8Bit(exporter.readAllStandardOutput());
    ran.Errors = QString::fromLocal8Bit(exporter.readAllStandardError());
    return ran;
  }

  // The milliseconds of work the disk was given: its file flushes and the bytes of the photos.
  qint64 DiskWorkMs(int flushMs, qint64 bytesPerSecond) const {
    const qint64 flushes = _disk->Log().filter(QRegularExpression("^fsync ")).size();
    return flushes * flushMs + (bytesPerSecond > 0 ? BytesUnder(Album()) * 1000 / bytesPerSecond : 0);
  }

private slots:
  void init() {
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(Path("tmp")));
  }
  void cleanup() {
    _disk.reset();
    _dir.reset();
  }

  // Every speed at 1, 2, 8 and 16 jobs with the tests' patience, and one row
  // at the program's own patience.
  void slowDiskIsWaitedFor_data() {
    QTest::addColumn<int>("flushMs");
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<int>("photos");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("patienceMs"); // 0: the program's own
    for (const Speed& speed : kSpeeds)
      for (const int jobs : {1, 2, 8, 16})
        QTest::addRow("%s, %d jobs", speed.Name, jobs)
            << speed.FlushMs << speed.BytesPerSecond << speed.Photos << jobs << kTestDiskPatienceMs;
    QTest::newRow("flushes of 100 ms, 8 jobs, the program's own patience")
        << 100 << qint64(0) << 250 << 8 << 0;
  }
  void slowDiskIsWaitedFor() {
    QFETCH(int, flushMs);
    QFETCH(qint64, bytesPerSecond);
    QFETCH(int, photos);
    QFETCH(int, jobs);
    QFETCH(int, patienceMs);
    if (const QString why = MountSlowDisk(flushMs, bytesPerSecond); !why.isEmpty()) QSKIP(qPrintable(why));
    QProcess exporter;
    QElapsedTimer took;
    took.start();
    StartExporter(exporter, photos, jobs, patienceMs);
    const Ran ran = Finished(exporter, took);
    qInfo("%d photos, %.1f MB, in %.1f s", photos, BytesUnder(Album()) / 1e6, ran.Ms / 1000.0);
    QVERIFY2(ran.How == QProcess::NormalExit && ran.Status == 0, qPrintable(ran.Out + ran.Errors));
    QVERIFY2(!ran.Errors.contains("is not answering"), qPrintable(ran.Errors));
    QVERIFY2(!ran.Errors.contains("may not be whole"), qPrintable(ran.Errors));
    QVERIFY2(ran.Out.startsWith(QStringLiteral("photos %1 albums 1 ").arg(photos)), qPrintable(ran.Out));
    QCOMPARE(DamagedFiles(Out()).join(", "), QString());
    QCOMPARE(QDir(Album()).entryList(QDir::Files).size(), photos);
    QCOMPARE(LeftOnDisk(Path("disk")).join(", "), QString());
    // What makes the row: the disk was slower in all than the exporter's patience.
    const int patience = patienceMs > 0 ? patienceMs : 20000;
    if (flushMs > 0 || bytesPerSecond > 0)
      QVERIFY2(DiskWorkMs(flushMs, bytesPerSecond) > patience,
               qPrintable(QString::number(DiskWorkMs(flushMs, bytesPerSecond))));
  }

  // A termination signal, once photos are on the slowest disks, ends the run
  // before its end (acted on while the disk still had photos to take); once
  // the process has gone, the disk holds whole photos and nothing else of the
  // run: no working file, no probe, no empty folder.
  void signalOnASlowDisk_data() {
    QTest::addColumn<int>("flushMs");
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<int>("jobs");
    for (const Speed& speed : {kSlowestFlush, kSlowestWrites})
      for (const int jobs : {1, 8})
        QTest::addRow("%s, %d jobs", speed.Name, jobs) << speed.FlushMs << speed.BytesPerSecond << jobs;
  }
  void signalOnASlowDisk() {
    QFETCH(int, flushMs);
    QFETCH(qint64, bytesPerSecond);
    QFETCH(int, jobs);
    // Far more than the disk takes before the signal.
    const int photos = 100;
    if (const QString why = MountSlowDisk(flushMs, bytesPerSecond); !why.isEmpty()) QSKIP(qPrintable(why));
    QProcess exporter;
    StartExporter(exporter, photos, jobs, kTestDiskPatienceMs);
    QVERIFY2(QTest::qWaitFor([&] { return QDir(Album()).entryList({"*.jpg"}, QDir::Files).size() >= 2; },
                             kDeadlineMs),
             exporter.readAllStandardError().constData());
    const pid_t pid = pid_t(exporter.processId());
    QElapsedTimer ending;
    ending.start();
    QVERIFY(::kill(pid, SIGTERM) == 0);
    QVERIFY(QTest::qWaitFor([&] { return FirstThreadEnded(pid); }, kDeadlineMs));
    const qint64 actedMs = ending.elapsed();
    // It may have been seen to end already (waitForFinished then says false).
    QVERIFY(exporter.state() == QProcess::NotRunning || exporter.waitForFinished(kDeadlineMs));
    qInfo("SIGTERM: the first thread ended after %lld ms, the process after %lld ms", actedMs,
          ending.elapsed());
    QCOMPARE(exporter.exitStatus(), QProcess::CrashExit);
    QCOMPARE(exporter.exitCode(), int(SIGTERM));
    const QByteArray errors = exporter.readAllStandardError();
    QVERIFY2(!errors.contains("is not answering"), errors.constData());
    const int written = int(QDir(Album()).entryList(QDir::Files).size());
    QVERIFY2(written < photos, "the run went on to its end");
    QCOMPARE(DamagedFiles(Out()).join(", "), QString());
    QCOMPARE(LeftOnDisk(Path("disk")).join(", "), QString());
  }
};

int main(int argc, char** argv) {
  const QString refused = PrivateMounts::EnterInProcess();
  if (!refused.isEmpty()) return PrivateMounts::Skip(refused);
  if (::access("/dev/fuse", R_OK | W_OK) != 0)
    return PrivateMounts::Skip(QStringLiteral("/dev/fuse cannot be opened"));
  QCoreApplication app(argc, argv);
  ExporterSlowDiskTest test;
  return PrivateMounts::Run(test, argc, argv);
}

#include "ExporterSlowDiskTest.moc"
