// The program and Qt's painting under a process limit. Qt spreads large fills
// over its shared thread pool and waits for every piece; a piece given to a
// thread the system refused was lost, and the window froze at its first large
// paint for good. The program holds the pool's threads from its start:
// painting then works with as few as one, and without a single one the program
// says so and does not start.
//
// Each run is a user of its own with its tasks limited (LimitedUser.h; root
// only, elsewhere the test is skipped).
#include "LimitedUser.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <unistd.h>

namespace {

constexpr uid_t kLimitedUser = 4345; // no other test runs as this user
constexpr int kDeadlineMs = 120000;

// Starts `program` as the limited user, whose tasks may number `tasks`.
void StartLimited(QProcess& process, const QString& program, int tasks, const QString& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home);
  environment.insert("XDG_RUNTIME_DIR", home);
  // LeakSanitizer's check at the exit starts a task of its own, which the limit refuses.
  environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
  process.setProcessEnvironment(environment);
  RunAsLimitedUser(process, kLimitedUser, tasks);
  process.start(program, {});
}

} // namespace

class ThreadLimitTest : public QObject {
  Q_OBJECT

private slots:
  void init() {
    if (::geteuid() != 0) QSKIP("only root can become the user whose processes are limited");
  }

  // The tasks: the painting thread and the pool's threads it may add.
  void paintingGoesOnWithTheThreadsThereAre_data() {
    QTest::addColumn<int>("tasks");
    QTest::newRow("one thread to spare") << 2;
    QTest::newRow("two to spare") << 3;
    QTest::newRow("four to spare") << 5;
    QTest::newRow("more than the pool wants") << 1000;
  }
  void paintingGoesOnWithTheThreadsThereAre() {
    QFETCH(int, tasks);
    // One a core at most, as many as the limit leaves beside the painting thread.
    const int held = std::min(tasks - 1, QThread::idealThreadCount());
    QProcess probe;
    StartLimited(probe, QStringLiteral(PAINT_PROBE), tasks, _home.path());
    QVERIFY(probe.waitForFinished(kDeadlineMs));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QVERIFY2(probe.exitCode() == 0, probe.readAllStandardError().constData());
    QCOMPARE(probe.readAllStandardOutput(), QStringLiteral("threads %1\n").arg(held).toUtf8());
  }

  void programWithoutAThreadToSpareSaysSo() {
    QProcess program;
    StartLimited(program, QStringLiteral(SNAPWICK_PROGRAM), 1, _home.path());
    QVERIFY(program.waitForFinished(kDeadlineMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.readAllStandardError(),
             QByteArray("Snapwick cannot start: the system would not start another thread.\n"));
  }

private:
  QTemporaryDir _home;
};

QTEST_GUILESS_MAIN(ThreadLimitTest)
#include "tst_thread_limit.moc"
