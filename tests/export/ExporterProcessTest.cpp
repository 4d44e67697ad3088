// The headless exporter as a process: its working copy of the device's files
// in the temporary folder goes with it, whatever ends it. A run is held still
// (SIGSTOP) in the middle of its photos before it is signalled, so the signal
// always finds it at work.

#include "ExporterRun.h"

#include <PhotoDbFixture.h>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

// Enough photos on one worker that a run is still at them when it is stopped.
constexpr int kPhotos = 2000;
constexpr int kDeadlineMs = 60000;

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
  // as the signal says.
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
