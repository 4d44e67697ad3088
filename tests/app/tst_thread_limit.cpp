// The program and Qt's painting under a process limit. Qt spreads large fills
// over its shared thread pool and waits for every piece; a piece given to a
// thread the system refused was lost, and the window froze at its first large
// paint for good. The program holds the pool's threads from its start, beside
// the threads Qt starts itself and a copy's first worker; where the system
// leaves too few, it says so and does not start.
//
// Each run is a user of its own with its tasks limited (LimitedUser.h; root
// only, elsewhere the test is skipped). Other tasks of that user start and
// end meanwhile, and busy loops share the cores, as on a desktop.
#include "ChildOfTest.h"
#include "LimitedUser.h"
#include "ProgramRun.h"
#include "XvfbDisplay.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <list>
#include <unistd.h>

namespace {

using namespace program_run;

// No other test, nor another run of this one, runs as this user.
const uid_t kLimitedUser = UserOfThisRun(20000);
// Runs of the program per row: the first with the machine quiet, the others among other tasks.
constexpr int kRuns = 3;

const QByteArray kNoThread = "Snapwick cannot start: the system would not start another thread.\n";

// Starts `program` as the limited user, whose tasks may number `tasks`.
void StartLimited(QProcess& process, const QString& program, const QStringList& arguments, int tasks,
                  const QString& home, const QString& display = {}) {
  // Made by the test (root) and the user's own from here.
  if (::chown(QFile::encodeName(home).constData(), kLimitedUser, kLimitedUser) != 0)
    QFAIL("the home folder cannot be given to the limited user");
  process.setProcessEnvironment(Environment(home, display));
  RunAsLimitedUser(process, kLimitedUser, tasks);
  process.start(program, arguments);
}

// Other tasks of the limited user that come and go (each lives for one short
// program), and busy loops on the cores, while it lives.
class BusyMachine {
public:
  BusyMachine() {
    const QString user = QString::number(kLimitedUser);
    for (int i = 0; i < 2; ++i) {
      Start(QStringLiteral("while :; do setpriv --reuid=%1 --regid=%1 --clear-groups true; done").arg(user));
      Start(QStringLiteral("while :; do :; done"));
    }
  }
  ~BusyMachine() {
    for (QProcess& process : _processes) {
      process.kill();
      process.waitForFinished(-1);
    }
  }

private:
  void Start(const QString& loop) {
    QProcess& process = _processes.emplace_back();
    EndWithTest(process);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), loop});
  }
  std::list<QProcess> _processes;
};

} // namespace

class ThreadLimitTest : public QObject {
  Q_OBJECT

private slots:
  void init() {
    if (::geteuid() != 0) QSKIP("only root can become the user whose processes are limited");
    // Each row starts with the user's tasks all free: the last row's may still be ending.
    if (!QTest::qWaitFor([] { return TasksOf(kLimitedUser) == 0; }, kDeadlineMs)) {
      QStringList told;
      TasksOf(kLimitedUser, &told);
      QFAIL(qPrintable("tasks of the limited user live on:\n" + told.join('\n')));
    }
  }

  // The threads the pool holds beside what is kept for Qt's own and the
  // reserved ones, and that they live on once the holding has returned.
  void poolKeepsItsThreads_data() {
    QTest::addColumn<int>("tasks");
    QTest::addColumn<int>("qtOwn");
    QTest::addColumn<int>("reserved");
    QTest::newRow("one thread to spare") << 2 << 0 << 0;
    QTest::newRow("two to spare") << 3 << 0 << 0;
    QTest::newRow("four to spare") << 5 << 0 << 0;
    QTest::newRow("more than the pool wants") << 1000 << 0 << 0;
    QTest::newRow("only Qt's own to spare") << 3 << 2 << 1;
    QTest::newRow("Qt's own and the pool's first") << 4 << 2 << 1;
    QTest::newRow("the reserved one before the pool's second") << 5 << 2 << 1;
    QTest::newRow("the pool's second after the reserved one") << 6 << 2 << 1;
    QTest::newRow("plenty beside Qt's own and the reserved") << 1000 << 2 << 1;
  }
  void poolKeepsItsThreads() {
    QFETCH(int, tasks);
    QFETCH(int, qtOwn);
    QFETCH(int, reserved);
    const int cores = QThread::idealThreadCount();
    const int free = std::min(tasks - 1, qtOwn + reserved + cores) - qtOwn;
    const int held = free < 1 ? 0 : 1 + std::clamp(free - 1 - reserved, 0, cores - 1);
    QProcess probe;
    StartLimited(probe, QStringLiteral(PAINT_PROBE), {QString::number(qtOwn), QString::number(reserved)}, tasks,
                 _home.path());
    QVERIFY(probe.waitForFinished(kDeadlineMs));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), held == 0 ? 3 : 0);
    QCOMPARE(probe.readAllStandardOutput(), QStringLiteral("threads %1 alive %1\n").arg(held).toUtf8());
  }

  // The real program, offscreen and on an X server, as a user of 1 to 12
  // tasks: its first page shows and SIGTERM ends it with 0, or it says it
  // cannot start (in a window of its own on the X server) and ends with 1.
  void programStartsOrSaysWhyNot_data() {
    QTest::addColumn<bool>("onX");
    QTest::addColumn<int>("tasks");
    for (const bool onX : {false, true})
      for (int tasks = 1; tasks <= 12; ++tasks)
        QTest::addRow("%s, %d tasks", onX ? "X server" : "offscreen", tasks) << onX << tasks;
  }
  void programStartsOrSaysWhyNot() {
    QFETCH(bool, onX);
    QFETCH(int, tasks);
    std::optional<XvfbDisplay> display;
    if (onX && !display.emplace().WhyNot().isEmpty()) QSKIP(qPrintable(display->WhyNot()));
    for (int run = 0; run < kRuns; ++run) {
      std::optional<BusyMachine> busy;
      if (run > 0) busy.emplace();
      QTemporaryDir home;
      QProcess program;
      // The user's other tasks may leave none for the start itself (execve
      // fails): no run of the program, as when the desktop cannot start it.
      // At a limit of one task the user's other tasks leave it free only now
      // and then: tried until the deadline (a failure detector only), not a
      // number of times, which a fast machine spends within their lives.
      for (const QDeadlineTimer deadline(kDeadlineMs); program.state() != QProcess::Running;) {
        QVERIFY2(!deadline.hasExpired(), "the system never let the program start");
        StartLimited(program, QStringLiteral(SNAPWICK_PROGRAM), {}, tasks, home.path(),
                     display ? display->Name() : QString());
        program.waitForStarted(kDeadlineMs);
      }
      QByteArray said;
      WaitForPageOrEnd(program, said);
      if (said.contains(kNoThread) && display) {
        // Its window says so until the user closes it.
        QTRY_VERIFY_WITH_TIMEOUT(display->WindowOf(program.processId()) != 0, kDeadlineMs);
        display->Close(display->WindowOf(program.processId()));
      } else if (said.contains(kPageShown)) {
        ::kill(pid_t(program.processId()), SIGTERM);
      }
      QVERIFY2(WaitForEnd(program), said.constData());
      said += program.readAllStandardError();
      QCOMPARE(program.exitStatus(), QProcess::NormalExit);
      QVERIFY2(program.exitCode() == (said.contains(kNoThread) ? 1 : 0), said.constData());
      QVERIFY2(said.contains(kPageShown) != said.contains(kNoThread), said.constData());
      qInfo("run %d%s: %s", run, run > 0 ? " among other tasks" : "",
            said.contains(kPageShown) ? "first page shown" : "refused with its message");
    }
  }

private:
  QTemporaryDir _home;
};

QTEST_GUILESS_MAIN(ThreadLimitTest)
#include "tst_thread_limit.moc"
