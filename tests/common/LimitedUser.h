#pragma once
// A process that runs, once started, as a user of its own whose tasks are limited.
// RLIMIT_NPROC counts the tasks of a user, threads included, and binds no
// process with CAP_SYS_RESOURCE: the child becomes `user` first, which only
// root may do (tests skip elsewhere). It exits with 125 where it cannot.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <grp.h>
#include <pwd.h>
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

// The tasks of `user` the system counts now, threads and zombies included:
// those of a run that just ended may still be on their way out. `told`, when
// given, gets a line per process of the user: pid, state, where it waits, what it runs.
inline int TasksOf(uid_t user, QStringList* told = nullptr) {
  int tasks = 0;
  const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& process : processes) {
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly)) continue;
    bool mine = false;
    QByteArray state;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("State:")) state = line.mid(6).trimmed();
      if (line.startsWith("Uid:")) mine = line.simplified().split(' ').value(1).toUInt() == user;
      if (mine && line.startsWith("Threads:")) tasks += line.simplified().split(' ').value(1).toInt();
    }
    if (!mine || !told) continue;
    const auto read = [&](const char* what) {
      QFile file(QStringLiteral("/proc/%1/%2").arg(process, QLatin1String(what)));
      return file.open(QIODevice::ReadOnly) ? file.readAll().replace('\0', ' ').trimmed() : QByteArray();
    };
    *told << QStringLiteral("%1 %2 waits in %3: %4")
                 .arg(process, QString::fromLatin1(state), QString::fromLatin1(read("wchan")),
                      QString::fromLocal8Bit(read("cmdline")));
  }
  return tasks;
}

// A user for this test process alone, among [first, first + span): no account
// has it and no task runs as it now. The system counts a user's tasks across
// the machine, so two runs at once (two checkouts, two jobs of one CI host)
// sharing a user would each see the other's tasks under their limit; the
// process id spreads the runs apart. Below 65536, as a user namespace commonly
// maps no more.
inline uid_t UserOfThisRun(uid_t first, uid_t span = 10000) {
  const uid_t from = uid_t(::getpid()) % span;
  for (uid_t step = 0; step < span; ++step) {
    const uid_t user = first + (from + step) % span;
    if (!::getpwuid(user) && TasksOf(user) == 0) return user;
  }
  return first + from;
}
