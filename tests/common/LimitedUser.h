#pragma once
// A process that runs, once started, as a user of its own whose tasks are limited.
// RLIMIT_NPROC counts the tasks of a user, threads included, and binds no
// process with CAP_SYS_RESOURCE: the child becomes `user` first, which only
// root may do (tests skip elsewhere). It exits with 125 where it cannot.

#include <QProcess>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

inline void RunAsLimitedUser(QProcess& process, uid_t user, int tasks) {
  process.setChildProcessModifier([user, tasks] {
    const rlimit limit{rlim_t(tasks), rlim_t(tasks)};
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 ||
        ::setuid(user) != 0)
      ::_exit(125);
  });
}
