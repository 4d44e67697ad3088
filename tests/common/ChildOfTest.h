#pragma once
// A helper process that lives as long as the test that started it (a local
// server, a lock holder). Should the test crash, the kernel kills the helper
// at once: left running, it would hold on to ctest's output pipe and ctest
// would wait for the test's whole timeout.

#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

inline void EndWithTest(QProcess& process) {
  const pid_t test = ::getpid();
  process.setChildProcessModifier([test] {
    // Before exec, in the child. The test may have died before the call took effect.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != test) ::_exit(127);
  });
}
