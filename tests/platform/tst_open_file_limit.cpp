// The open-file limit raised at start: the process may open as many files as
// the hard limit allows, and a program it forks starts with the limit the
// process was started with.

#include "OpenFileLimit.h"

#include <QTest>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

class OpenFileLimitTest : public QObject {
  Q_OBJECT

private slots:
  void raisedForTheProcessOnly() {
    rlimit started{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &started) == 0);
    if (started.rlim_max < 64) QSKIP("the hard limit leaves nothing to raise");
    rlimit lowered = started;
    lowered.rlim_cur = started.rlim_max / 2;
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &lowered) == 0);
    platform::RaiseOpenFileLimit();
    rlimit now{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &now) == 0);
    QCOMPARE(now.rlim_cur, started.rlim_max);
    const pid_t child = ::fork();
    if (child == 0) {
      rlimit inChild{};
      ::_exit(::getrlimit(RLIMIT_NOFILE, &inChild) == 0 && inChild.rlim_cur == lowered.rlim_cur ? 0 : 1);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
  }
};

QTEST_GUILESS_MAIN(OpenFileLimitTest)
#include "tst_open_file_limit.moc"
