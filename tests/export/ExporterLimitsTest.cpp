// The headless exporter under a hard limit of open files, set in the child
// before it starts: a device of thousands of originals, each in a file of its
// own and dealt into many albums, so that a run that kept what it held when an
// open failed would run out of descriptors at every few photos. Wherever one
// photo at a time fits, every photo is copied, whatever the number of workers;
// where not even one fits, the run says so and ends with status 1, and the
// count it prints is the files on the disk either way.
//
// At every limit, however low, the run leaves no working copy behind.
//
// The copies go to a RAM disk in a private mount namespace, which the exporter
// inherits, so that thousands of flushes cost nothing; where no such mount is
// allowed, to the temporary folder, only slower.

#include "ExporterRun.h"

#include <OriginalsTree.h>
#include <PhotoDbFixture.h>
#include <PrivateMounts.h>
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kOriginals = 2000;
constexpr int kAlbums = 200;
constexpr int kDeadlineMs = 300000;
// The device whose copy is tried at every limit: its database and a few photos.
constexpr int kSmallPhotos = 4;

QString gMountRefused;

int FilesUnder(const QString& folder) {
  int files = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    ++files;
  }
  return files;
}

// The exporter started by `exporter` under a hard limit of `limit` open files.
void LimitOpenFiles(QProcess& exporter, int limit) {
  exporter.setChildProcessModifier([limit] {
    const rlimit files{rlim_t(limit), rlim_t(limit)};
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(125);
  });
}

// The descriptors the exporter `pid` holds now; -1 before it runs the
// exporter (the child before its exec holds what the test holds) and once it is gone.
int DescriptorsOf(qint64 pid) {
  const QString exporter = QFileInfo(QStringLiteral(PHOTODB_EXPORT)).canonicalFilePath();
  if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != exporter) return -1;
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  return int(fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace

class ExporterLimitsTest : public QObject {
  Q_OBJECT

  QTemporaryDir _dir;

  QString Path(const QString& relative) const { return _dir.filePath(relative); }

private slots:
  void initTestCase() {
    QVERIFY(QDir().mkpath(Path("tmp")));
    QVERIFY(QDir().mkpath(Path("out")));
    QVERIFY(WriteOriginalsTree(Path("device"), kOriginals, 8, 8, kOriginals, kAlbums));
    QVERIFY(PhotoDbFixture::WriteDeviceTree(Path("small"), PhotoDbFixture::NoiseDatabase(kSmallPhotos),
                                            PhotoDbFixture::NoiseFiles()));
    if (!gMountRefused.isEmpty()) return;
    QVERIFY(::mount("tmpfs", QFile::encodeName(Path("out")).constData(), "tmpfs", 0, "size=200m") == 0);
  }
  void cleanupTestCase() {
    if (gMountRefused.isEmpty()) ::umount2(QFile::encodeName(Path("out")).constData(), MNT_DETACH);
  }

  // The rows beyond what one photo at a time needs copy everything; a limit
  // that leaves the device's database readable but no room for a photo's
  // files copies nothing and tells why.
  void copiesEveryPhotoWhereOneAtATimeFits_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<bool>("fits");
    for (const int limit : {24, 32, 40, 64})
      for (const int jobs : {1, 8})
        QTest::addRow("hard limit %d, %d worker%s", limit, jobs, jobs == 1 ? "" : "s") << limit << jobs << true;
    for (const int jobs : {1, 8})
      QTest::addRow("hard limit 13, %d worker%s: not one photo fits", jobs, jobs == 1 ? "" : "s")
          << 13 << jobs << false;
  }
  void copiesEveryPhotoWhereOneAtATimeFits() {
    QFETCH(int, limit);
    QFETCH(int, jobs);
    QFETCH(bool, fits);
#if defined(__SANITIZE_ADDRESS__)
    // UBSan's check of an object's dynamic type looks at its memory through a
    // pipe of its own: out of descriptors, it reports a valid object as invalid.
    // The TSan build runs these rows.
    if (limit < 64) QSKIP("the sanitizer runtime needs descriptors of its own, which this limit refuses");
#endif
    const QString out = Path(QStringLiteral("out/%1-%2").arg(limit).arg(jobs));
    QProcess exporter;
    LimitOpenFiles(exporter, limit);
    StartExporter(exporter, {Path("device"), out, "--jobs", QString::number(jobs)}, Path("tmp"));
    QVERIFY(exporter.waitForStarted(kDeadlineMs));
    // The descriptors are looked at while it runs: a figure, not a check (the limit is the check).
    int peak = 0;
    const qint64 pid = exporter.processId();
    QVERIFY(QTest::qWaitFor(
        [&] {
          peak = std::max(peak, DescriptorsOf(pid));
          return exporter.state() == QProcess::NotRunning;
        },
        kDeadlineMs));
    QCOMPARE(exporter.exitStatus(), QProcess::NormalExit);
    const ExporterRan ran{exporter.exitCode(), QString::fromLocal8Bit(exporter.readAllStandardOutput()),
                          QString::fromLocal8Bit(exporter.readAllStandardError())};
    const QRegularExpressionMatch counted = QRegularExpression("^photos (\\d+) albums (\\d+) ").match(ran.Out);
    QVERIFY2(counted.hasMatch(), qPrintable(ran.Out + ran.Errors.right(2000)));
    const int photos = counted.captured(1).toInt();
    QCOMPARE(FilesUnder(out), photos);
    const QStringList lines = ran.Errors.split('\n', Qt::SkipEmptyParts);
    qInfo("limit %d, %d workers: copied %d of %d, told %lld lines (%s), status %d, at most %d descriptors seen",
          limit, jobs, photos, kOriginals, qlonglong(lines.size()),
          qPrintable(lines.isEmpty() ? QStringLiteral("none") : lines.last()), ran.Status, peak);
    if (fits) {
      QVERIFY2(ran.Status == 0, qPrintable(ran.Errors.right(2000)));
      QCOMPARE(photos, kOriginals);
      QCOMPARE(counted.captured(2).toInt(), kAlbums);
      QCOMPARE(ran.Errors, QString());
    } else {
      QCOMPARE(ran.Status, 1);
      QCOMPARE(photos, 0);
      QVERIFY2(ran.Errors.contains(QStringLiteral("%1 photos could not be copied: too many files are open")
                                       .arg(kOriginals)),
               qPrintable(ran.Errors.right(2000)));
    }
  }

  // Below what the database and one photo need, the run ends with the
  // shortage in its words (never a changed volume or a damaged database, as
  // the device and its database are fine), its one line on standard output,
  // and no output folder left where it copied nothing.
  void tellsAShortageOfDescriptorsAsOne_data() {
    QTest::addColumn<int>("limit");
    for (int limit = 4; limit <= 11; ++limit)
      QTest::addRow("hard limit %d", limit) << limit;
  }
  void tellsAShortageOfDescriptorsAsOne() {
    QFETCH(int, limit);
#if defined(__SANITIZE_ADDRESS__)
    // As in copiesEveryPhotoWhereOneAtATimeFits: the TSan build runs these rows.
    QSKIP("the sanitizer runtime needs descriptors of its own, which this limit refuses");
#endif
    const QString out = Path(QStringLiteral("out/short-%1/made").arg(limit));
    QProcess exporter;
    LimitOpenFiles(exporter, limit);
    StartExporter(exporter, {Path("device"), out, "--jobs", "1"}, Path("tmp"));
    const ExporterRan ran = WaitForExporter(exporter, kDeadlineMs);
    // 127: the program was never loaded (the loader, or the sanitizer runtime
    // starting it afresh, found no descriptor at the lowest limits); the
    // exporter itself never ends so.
    if (ran.Status == 127) QSKIP(qPrintable("the exporter could not be loaded: " + ran.Errors.left(300)));
    QVERIFY2(ran.Status == 1, qPrintable(ran.Errors.right(2000)));
    const QRegularExpressionMatch counted =
        QRegularExpression("^photos (\\d+) albums \\d+ .*\n$").match(ran.Out);
    QVERIFY2(counted.hasMatch(), qPrintable(ran.Out + ran.Errors.right(2000)));
    const int photos = counted.captured(1).toInt();
    QCOMPARE(FilesUnder(Path(QStringLiteral("out/short-%1").arg(limit))), photos);
    if (photos == 0) QVERIFY(!QFileInfo::exists(Path(QStringLiteral("out/short-%1").arg(limit))));
    qInfo("limit %d: copied %d, told: %s", limit, photos, qPrintable(ran.Errors.left(300)));
    QVERIFY2(ran.Errors.contains(QStringLiteral("too many files are open")),
             qPrintable(ran.Errors.right(2000)));
    for (const char* wrong : {"changed while it was being looked at", "damaged", "Too many open files"})
      QVERIFY2(!ran.Errors.contains(QLatin1String(wrong)), qPrintable(ran.Errors.right(2000)));
  }

  // At every limit of open files the run leaves no working copy in its
  // temporary folder, whether it copies, refuses to start or fails on the
  // way, and tells how it ended: its line on standard output, the reason on
  // standard error where it did not copy everything, and the count is the
  // files on the disk.
  void leavesNoWorkingCopyAtAnyLimit_data() {
    QTest::addColumn<int>("limit");
    for (int limit = 3; limit <= 16; ++limit)
      QTest::addRow("hard limit %d", limit) << limit;
  }
  void leavesNoWorkingCopyAtAnyLimit() {
    QFETCH(int, limit);
    const QString temporary = Path(QStringLiteral("tmp-%1").arg(limit));
    QVERIFY(QDir().mkpath(temporary));
    const QString out = Path(QStringLiteral("out/small-%1").arg(limit));
    QProcess exporter;
    LimitOpenFiles(exporter, limit);
    StartExporter(exporter, {Path("small"), out, "--jobs", "1"}, temporary);
    const ExporterRan ran = WaitForExporter(exporter, kDeadlineMs);
    const QStringList left =
        QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    qInfo("limit %d: status %d, told: %s", limit, ran.Status, qPrintable(ran.Errors.left(200)));
    // 127: the loader found no descriptor for a library; the exporter never ran.
    if (ran.Status == 127 && left.isEmpty())
      QSKIP(qPrintable("the exporter could not be loaded: " + ran.Errors.left(300)));
#if defined(__SANITIZE_ADDRESS__)
    // UBSan's check of an object's dynamic type needs descriptors of its own:
    // out of them, it ends the run where it stands. The TSan build runs these rows.
    if (ran.Errors.contains(QLatin1String("runtime error:")))
      QSKIP("the sanitizer runtime needs descriptors of its own, which this limit refuses");
#endif
    QCOMPARE(left, QStringList());
    QVERIFY2(ran.Status == 0 || ran.Status == 1, qPrintable(ran.Errors.right(2000)));
    const QRegularExpressionMatch counted =
        QRegularExpression("^photos (\\d+) albums \\d+ .*\n$").match(ran.Out);
    QVERIFY2(counted.hasMatch(), qPrintable(ran.Out + ran.Errors.right(2000)));
    const int photos = counted.captured(1).toInt();
    QCOMPARE(QFileInfo::exists(out) ? FilesUnder(out) : 0, photos);
    if (ran.Status == 0)
      QCOMPARE(photos, kSmallPhotos);
    else
      QVERIFY2(!ran.Errors.isEmpty(), "a run that did not copy every photo says why");
  }
};

int main(int argc, char** argv) {
  gMountRefused = PrivateMounts::EnterInProcess();
  QGuiApplication app(argc, argv); // the originals are painted
  ExporterLimitsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ExporterLimitsTest.moc"
