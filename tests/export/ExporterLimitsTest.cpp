// The headless exporter under a hard limit of open files, set in the child
// before it starts; the child holds no descriptor but the standard three, as
// a user's shell starts it (what the test inherited, such as the log ctest
// keeps open, is closed on its exec), so that each row's limit is the
// exporter's own. A device of thousands of originals, each in a file of its
// own and dealt into many albums, so that a run that kept what it held when
// an open failed would run out of descriptors at every few photos; and at the
// lowest limits, a few hundred photos in albums whose titles an exFAT disk
// takes as one name (or none such) copied onto an exFAT image. Wherever one
// photo at a time fits, every photo is copied, whatever the number of workers;
// where not even one fits, the run says so and ends with status 1, and the
// count it prints is the files on the disk either way.
//
// At every limit, however low, the run leaves no working copy behind.
//
// The copies go to a RAM disk in a private mount namespace, which the exporter
// inherits, so that thousands of flushes cost nothing; where no such mount is
// allowed, to the temporary folder, only slower. The exFAT image is mounted
// there through its FUSE driver; where it cannot be, its rows are skipped.

#include "AlbumDevice.h"
#include "ExporterRun.h"
#include "FuseExFat.h"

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
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kOriginals = 2000;
constexpr int kAlbums = 200;
// The albums copied onto the exFAT image, of this many photos each: "Trip",
// more albums after it than a run holds folders open, and last "TRIP" (its
// twin on exFAT) or "Journey".
constexpr int kLimitAlbums = 10;
constexpr int kPhotosPerAlbum = 18;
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

// The exporter started by `exporter` under a hard limit of `limit` open
// files, with none of the test's descriptors: a run inherits only the
// standard three, as from a shell.
void LimitOpenFiles(QProcess& exporter, int limit) {
  exporter.setChildProcessModifier([limit] {
    const rlimit files{rlim_t(limit), rlim_t(limit)};
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(125);
    // Numbers at or above the limit take nothing from it.
    for (int fd = 3; fd < limit; ++fd)
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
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

// What a run under a limit printed, and what it left.
struct LimitedRun {
  ExporterRan Ran;
  int Photos = -1; // the count on its line; -1 where it printed none
  int Albums = -1;
  int Peak = 0; // the most descriptors seen open at once: a figure, not a check (the limit is the check)
};

// Lines that tell anything but a shortage of descriptors.
QStringList NotShortages(const QString& errors) {
  QStringList others;
  for (const QString& line : errors.split('\n', Qt::SkipEmptyParts))
    if (!line.contains(QLatin1String("Too many open files")) &&
        !line.contains(QLatin1String("too many files are open")))
      others << line;
  return others;
}

// The album folders that photos were told they could not go into, each under
// a name other than its album's own ("album: folder").
QStringList FoldersOfOtherAlbums(const QString& errors) {
  static const QRegularExpression skipped(
      QStringLiteral("^Skipped photo \\d+ of album (.+): could not create the album folder (.+): "),
      QRegularExpression::MultilineOption);
  QStringList others;
  for (auto it = skipped.globalMatch(errors); it.hasNext();) {
    const QRegularExpressionMatch told = it.next();
    if (QFileInfo(told.captured(2)).fileName() != told.captured(1))
      others << told.captured(1) + QStringLiteral(": ") + told.captured(2);
  }
  return others;
}

} // namespace

class ExporterLimitsTest : public QObject {
  Q_OBJECT

  QTemporaryDir _dir;
  std::unique_ptr<FuseExFat> _exFat;
  std::optional<QString> _exFatRefused; // once tried: why it was not mounted, or nothing

  QString Path(const QString& relative) const { return _dir.filePath(relative); }

  // Why the exFAT image is not there to copy onto, or nothing: mounted at
  // the first row that needs it.
  QString ExFat() {
    if (_exFatRefused) return *_exFatRefused;
    _exFatRefused = gMountRefused;
    if (!gMountRefused.isEmpty()) return gMountRefused;
    _exFat = std::make_unique<FuseExFat>();
    QDir().mkpath(Path("exfat"));
    _exFatRefused = _exFat->Mount(Path("exfat.img"), qint64(64) << 20, Path("exfat"));
    return *_exFatRefused;
  }

  // The exporter copying `device` into `out` with `jobs` workers under a hard
  // limit of `limit` open files.
  LimitedRun RunUnderLimit(int limit, int jobs, const QString& device, const QString& out) const {
    QProcess exporter;
    LimitOpenFiles(exporter, limit);
    StartExporter(exporter, {device, out, "--jobs", QString::number(jobs)}, Path("tmp"));
    LimitedRun run;
    if (!exporter.waitForStarted(kDeadlineMs)) return run;
    const qint64 pid = exporter.processId();
    const bool ended = QTest::qWaitFor(
        [&] {
          run.Peak = std::max(run.Peak, DescriptorsOf(pid));
          return exporter.state() == QProcess::NotRunning;
        },
        kDeadlineMs);
    if (!ended || exporter.exitStatus() != QProcess::NormalExit) return run;
    run.Ran = {exporter.exitCode(), QString::fromLocal8Bit(exporter.readAllStandardOutput()),
               QString::fromLocal8Bit(exporter.readAllStandardError())};
    const QRegularExpressionMatch counted =
        QRegularExpression("^photos (\\d+) albums (\\d+) .*\n$").match(run.Ran.Out);
    if (counted.hasMatch()) {
      run.Photos = counted.captured(1).toInt();
      run.Albums = counted.captured(2).toInt();
    }
    return run;
  }

private slots:
  void initTestCase() {
    QVERIFY(QDir().mkpath(Path("tmp")));
    QVERIFY(QDir().mkpath(Path("out")));
    QVERIFY(WriteOriginalsTree(Path("device"), kOriginals, 8, 8, kOriginals, kAlbums));
    QVERIFY(PhotoDbFixture::WriteDeviceTree(Path("small"), PhotoDbFixture::NoiseDatabase(kSmallPhotos),
                                            PhotoDbFixture::NoiseFiles()));
    for (const QString& last : {QStringLiteral("TRIP"), QStringLiteral("Journey")}) {
      QStringList titles{QStringLiteral("Trip")};
      while (titles.size() + 1 < kLimitAlbums)
        titles << QStringLiteral("Album %1").arg(titles.size());
      titles << last;
      QList<AlbumDevice::Album> albums;
      for (int i = 0; i < kLimitAlbums; ++i)
        albums.append({titles[i], AlbumDevice::Range(i * kPhotosPerAlbum, (i + 1) * kPhotosPerAlbum)});
      QVERIFY(AlbumDevice::WriteDevice(Path(last == "TRIP" ? "twins" : "titles"), AlbumDevice::kSmall,
                                       kLimitAlbums * kPhotosPerAlbum, albums));
    }
    if (!gMountRefused.isEmpty()) return;
    QVERIFY(::mount("tmpfs", QFile::encodeName(Path("out")).constData(), "tmpfs", 0, "size=200m") == 0);
  }
  void cleanupTestCase() {
    _exFat.reset();
    if (gMountRefused.isEmpty()) ::umount2(QFile::encodeName(Path("out")).constData(), MNT_DETACH);
  }

  // The rows well beyond what one photo at a time needs copy everything.
  void copiesEveryPhotoWhereOneAtATimeFits_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("jobs");
    for (const int limit : {24, 32, 40, 64})
      for (const int jobs : {1, 8})
        QTest::addRow("hard limit %d, %d worker%s", limit, jobs, jobs == 1 ? "" : "s") << limit << jobs;
  }
  void copiesEveryPhotoWhereOneAtATimeFits() {
    QFETCH(int, limit);
    QFETCH(int, jobs);
#if defined(__SANITIZE_ADDRESS__)
    // UBSan's check of an object's dynamic type looks at its memory through a
    // pipe of its own: out of descriptors, it reports a valid object as invalid.
    // The TSan build runs these rows.
    if (limit < 64) QSKIP("the sanitizer runtime needs descriptors of its own, which this limit refuses");
#endif
    const QString out = Path(QStringLiteral("out/%1-%2").arg(limit).arg(jobs));
    const LimitedRun run = RunUnderLimit(limit, jobs, Path("device"), out);
    const ExporterRan& ran = run.Ran;
    QVERIFY2(run.Photos >= 0, qPrintable(ran.Out + ran.Errors.right(2000)));
    QCOMPARE(FilesUnder(out), run.Photos);
    qInfo("limit %d, %d workers: copied %d of %d, status %d, at most %d descriptors seen", limit, jobs,
          run.Photos, kOriginals, ran.Status, run.Peak);
    QVERIFY2(ran.Status == 0, qPrintable(ran.Errors.right(2000)));
    QCOMPARE(run.Photos, kOriginals);
    QCOMPARE(run.Albums, kAlbums);
    QCOMPARE(ran.Errors, QString());
  }

  // The lowest limits, onto an exFAT stick, with twin titles ("Trip" and
  // "TRIP", one folder there) and without: from the limit where one photo at
  // a time fits (13: the standard three, the export's own folders and
  // watches, and a photo's source file, new file, its descriptor kept for the
  // flush and its album folder) every photo is copied, the twin's too, whose
  // folder is looked for among folders the run no longer holds open. At 12
  // not even one fits: the run may copy nothing, and then tells the shortage
  // and nothing else, a photo refused its album folder under that album's
  // own title, never its twin's.
  void copiesTwinTitlesAtTheLowestLimits_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("folders"); // the album folders on the disk
    for (const int limit : {12, 13, 14, 15, 16})
      for (const int jobs : {1, 8})
        for (const bool twins : {false, true})
          QTest::addRow("hard limit %d, %d worker%s, %s", limit, jobs, jobs == 1 ? "" : "s",
                        twins ? "twin titles" : "no twins")
              << limit << jobs << QString(twins ? "twins" : "titles") << kLimitAlbums - (twins ? 1 : 0);
  }
  void copiesTwinTitlesAtTheLowestLimits() {
    QFETCH(int, limit);
    QFETCH(int, jobs);
    QFETCH(QString, device);
    QFETCH(int, folders);
#if defined(__SANITIZE_ADDRESS__)
    // As in copiesEveryPhotoWhereOneAtATimeFits: the TSan build runs these rows.
    QSKIP("the sanitizer runtime needs descriptors of its own, which this limit refuses");
#endif
    if (const QString why = ExFat(); !why.isEmpty()) QSKIP(qPrintable("no exFAT disk here: " + why));
    const QString out = Path(QStringLiteral("exfat/%1-%2-%3").arg(device).arg(limit).arg(jobs));
    const LimitedRun run = RunUnderLimit(limit, jobs, Path(device), out);
    const ExporterRan& ran = run.Ran;
    QVERIFY2(run.Photos >= 0, qPrintable(ran.Out + ran.Errors.right(2000)));
    QCOMPARE(FilesUnder(out), run.Photos);
    qInfo("limit %d, %d workers, %s: copied %d of %d, status %d, at most %d descriptors seen", limit, jobs,
          qPrintable(device), run.Photos, kLimitAlbums * kPhotosPerAlbum, ran.Status, run.Peak);
    QVERIFY2(FoldersOfOtherAlbums(ran.Errors).isEmpty(),
             qPrintable(FoldersOfOtherAlbums(ran.Errors).join('\n')));
    if (limit == 12 && ran.Status != 0) {
      QCOMPARE(ran.Status, 1);
      QVERIFY2(NotShortages(ran.Errors).isEmpty(),
               qPrintable(NotShortages(ran.Errors).join('\n').left(2000)));
      QVERIFY2(ran.Errors.contains(QStringLiteral("too many files are open")),
               qPrintable(ran.Errors.right(2000)));
      return;
    }
    QVERIFY2(ran.Status == 0, qPrintable(ran.Errors.right(2000)));
    QCOMPARE(run.Photos, kLimitAlbums * kPhotosPerAlbum);
    QCOMPARE(run.Albums, folders);
    QCOMPARE(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), folders);
    // The twin is told once, as copied into the folder of its twin.
    const QString twinTold =
        QStringLiteral("The album \"TRIP\" is copied into the folder %1/Trip: the disk or "
                       "other systems take that name and the title as one\n")
            .arg(out);
    QCOMPARE(ran.Errors, folders < kLimitAlbums ? twinTold : QString());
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
    const LimitedRun run = RunUnderLimit(limit, 1, Path("device"), out);
    const ExporterRan& ran = run.Ran;
    // 127: the program was never loaded (the loader, or the sanitizer runtime
    // starting it afresh, found no descriptor at the lowest limits); the
    // exporter itself never ends so.
    if (ran.Status == 127) QSKIP(qPrintable("the exporter could not be loaded: " + ran.Errors.left(300)));
    QVERIFY2(ran.Status == 1, qPrintable(ran.Errors.right(2000)));
    QVERIFY2(run.Photos >= 0, qPrintable(ran.Out + ran.Errors.right(2000)));
    QCOMPARE(FilesUnder(Path(QStringLiteral("out/short-%1").arg(limit))), run.Photos);
    if (run.Photos == 0) QVERIFY(!QFileInfo::exists(Path(QStringLiteral("out/short-%1").arg(limit))));
    qInfo("limit %d: copied %d, told: %s", limit, run.Photos, qPrintable(ran.Errors.left(300)));
    QVERIFY2(ran.Errors.contains(QStringLiteral("too many files are open")),
             qPrintable(ran.Errors.right(2000)));
    // The files it could not read are named by their paths on the computer, never the device's own.
    for (const char* wrong :
         {"changed while it was being looked at", "damaged", "Too many open files", ":Photos"})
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
