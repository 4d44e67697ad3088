// The headless exporter as a process: its working copy of the device's files
// in the temporary folder goes with it, whatever ends it. A run is held still
// (SIGSTOP) in the middle of its photos before it is signalled, so the signal
// always finds it at work. Under a real limit of processes it refuses to start
// or copies every photo, and never aborts.

#include "ExporterRun.h"
#include "LimitedUser.h"

#include <PhotoDbFixture.h>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <unistd.h>

namespace {

// Enough photos on one worker that a run is still at them when it is stopped.
constexpr int kPhotos = 2000;
constexpr int kDeadlineMs = 60000;
// The user a limited run becomes; nothing else runs as this user, another run
// of this test included, so the limit counts the exporter's own threads alone.
const uid_t kLimitedUser = UserOfThisRun(30000);

// `folder` and everything in it handed to `user`.
bool GiveTo(const QString& folder, uid_t user) {
  QStringList paths{folder};
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    paths << it.next();
  for (const QString& path : paths)
    if (::lchown(QFile::encodeName(path).constData(), user, user) != 0) return false;
  return true;
}

} // namespace

class ExporterProcessTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> _dir;

  QString Path(const QString& relative) const { return _dir->filePath(relative); }

  QStringList WorkingCopies() const {
    return QDir(Path("tmp")).entryList({"photodb_export-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
  }
  int PhotosWritten(const QString& out) const {
    return int(QDir(out + "/Noise").entryList({"*.jpg"}, QDir::Files).size());
  }

  void Start(QProcess& exporter, const QString& root, const QString& out) {
    StartExporter(exporter, {root, out, "--jobs", "1"}, Path("tmp"));
  }

  // A run of the large device held still in the middle of its photos.
  bool StartAndHoldMidway(QProcess& exporter, const QString& out) {
    Start(exporter, Path("large"), out);
    if (!exporter.waitForStarted(kDeadlineMs)) return false;
    if (!QTest::qWaitFor([&] { return PhotosWritten(out) > 0; }, kDeadlineMs)) return false;
    ::kill(pid_t(exporter.processId()), SIGSTOP);
    return !WorkingCopies().isEmpty() && PhotosWritten(out) < kPhotos;
  }

  static void Signal(QProcess& exporter, int signal) {
    ::kill(pid_t(exporter.processId()), signal);
    ::kill(pid_t(exporter.processId()), SIGCONT);
  }

private slots:
  void init() {
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(Path("tmp")));
    QVERIFY(PhotoDbFixture::WriteDeviceTree(Path("large"), PhotoDbFixture::NoiseDatabase(kPhotos),
                                            PhotoDbFixture::NoiseFiles()));
    QVERIFY(PhotoDbFixture::WriteDeviceTree(Path("small"), PhotoDbFixture::NoiseDatabase(2),
                                            PhotoDbFixture::NoiseFiles()));
  }
  void cleanup() { _dir.reset(); }

  // Ended by a termination signal, it removes its working copy and then ends
  // as the signal says, with no line on standard output (as its help and the
  // README say).
  void terminationSignalLeavesNothing_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
  }
  void terminationSignalLeavesNothing() {
    QFETCH(int, signal);
    QProcess exporter;
    QVERIFY(StartAndHoldMidway(exporter, Path("out")));
    Signal(exporter, signal);
    QVERIFY(exporter.waitForFinished(kDeadlineMs));
    QCOMPARE(exporter.exitStatus(), QProcess::CrashExit);
    QCOMPARE(exporter.exitCode(), signal);
    QCOMPARE(WorkingCopies(), QStringList());
    QCOMPARE(exporter.readAllStandardOutput(), QByteArray());
  }

  // RLIMIT_NPROC counts the tasks of a user, threads included; it binds no
  // process with CAP_SYS_RESOURCE, so the run becomes a user of its own first,
  // which only root may do (elsewhere the test is skipped). With no thread to
  // spare the exporter refuses to start: without the thread that waits for the
  // termination signals one would leave the working copy behind; nothing is
  // read and nothing made. With one thread more (the signal watcher) the disk
  // gets no thread of its own and the run stops, told; with more it copies
  // every photo on the workers it gets, and the flushes go to what is there. Either way it leaves no working
  // copy, and prints its one line.
  void underAProcessLimit_data() {
    QTest::addColumn<int>("tasks"); // the limit: the exporter's thread and those it may add
    QTest::addColumn<bool>("copies");
    QTest::newRow("no thread to spare") << 1 << false;
    // The disk copied to is asked on a thread of its own, so that no call can
    // hold the run for good: with the signal watcher only, the run stops.
    QTest::newRow("one thread more: the signal watcher") << 2 << false;
    QTest::newRow("two more: one worker") << 3 << true;
    QTest::newRow("four more: three of the four workers") << 5 << true;
  }
  void underAProcessLimit() {
    QFETCH(int, tasks);
    QFETCH(bool, copies);
    if (::geteuid() != 0) QSKIP("only root can become the user whose processes are limited");
#if defined(__SANITIZE_THREAD__)
    QSKIP("ThreadSanitizer's runtime starts a thread of its own, which the limit counts");
#endif
    QVERIFY(GiveTo(_dir->path(), kLimitedUser));
    QProcess exporter;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", Path("tmp"));
    // LeakSanitizer's check at the exit starts a task of its own, which the limit refuses.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    exporter.setProcessEnvironment(environment);
    RunAsLimitedUser(exporter, kLimitedUser, tasks);
    exporter.start(QStringLiteral(PHOTODB_EXPORT), {Path("small"), Path("out"), "--jobs", "4"});
    QVERIFY(exporter.waitForFinished(kDeadlineMs));
    const QByteArray errors = exporter.readAllStandardError();
    QCOMPARE(exporter.exitStatus(), QProcess::NormalExit);
    QVERIFY2(exporter.exitCode() == (copies ? 0 : 1), errors.constData());
    QCOMPARE(WorkingCopies(), QStringList());
    if (copies) {
      QCOMPARE(PhotosWritten(Path("out")), 2);
      QVERIFY(exporter.readAllStandardOutput().startsWith("photos 2 albums 1 "));
    } else {
      QVERIFY2(errors.contains("the system would not start another thread"), errors.constData());
      // An OUT-DIR it made and could not take away again is named.
      QVERIFY2(!QFileInfo::exists(Path("out")) || errors.contains("may stay on it: " + Path("out").toUtf8()),
               errors.constData());
      QCOMPARE(PhotosWritten(Path("out")), 0);
      // Its one line all the same: nothing copied.
      const QByteArray out = exporter.readAllStandardOutput();
      QVERIFY2(out.startsWith("photos 0 albums 0 ") && out.count('\n') == 1, out.constData());
    }
  }

  // Killed outright, it leaves its working copy; the next run removes it, and
  // its own, but never that of a run still going.
  void nextRunRemovesWhatAKilledRunLeft() {
    QProcess killed, stillGoing, next;
    QVERIFY(StartAndHoldMidway(killed, Path("out1")));
    Signal(killed, SIGKILL);
    QVERIFY(killed.waitForFinished(kDeadlineMs));
    QCOMPARE(WorkingCopies().size(), 1);
    const QString left = WorkingCopies().first();

    QVERIFY(StartAndHoldMidway(stillGoing, Path("out2")));
    const QStringList going = WorkingCopies();
    QCOMPARE(going.size(), 1);
    QVERIFY(going.first() != left);
    Start(next, Path("small"), Path("out3"));
    QVERIFY(next.waitForFinished(kDeadlineMs));
    QCOMPARE(next.exitCode(), 0);
    QCOMPARE(PhotosWritten(Path("out3")), 2);
    QCOMPARE(WorkingCopies(), going);

    Signal(stillGoing, SIGTERM);
    QVERIFY(stillGoing.waitForFinished(kDeadlineMs));
    QCOMPARE(WorkingCopies(), QStringList());
  }
};

QTEST_GUILESS_MAIN(ExporterProcessTest)
#include "ExporterProcessTest.moc"
