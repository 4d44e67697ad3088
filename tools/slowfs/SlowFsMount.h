#pragma once
// slowfs mounted over a folder while this lives, for the benchmarks and tests
// that run in a private mount namespace of their own.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <csignal>
#include <unistd.h>

class SlowFsMount {
public:
  // `source` seen at `where`; `options` are slowfs's and FUSE's ("delay_ms=30",
  // "attr_timeout=0"...). Mounted() tells whether the mount came by the deadline.
  SlowFsMount(const QString& source, const QString& where, const QStringList& options, int deadlineMs)
      : _where(where), _deadlineMs(deadlineMs) {
    QDir().mkpath(where);
    _daemon.setProcessChannelMode(QProcess::ForwardedChannels);
    // The driver dies with whoever mounted it, whatever way that ends.
    const pid_t owner = ::getpid();
    _daemon.setChildProcessModifier([owner] {
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != owner) ::_exit(127);
    });
    _daemon.start(QStringLiteral(SLOWFS),
                  {QStringLiteral("-f"), QStringLiteral("-o"),
                   (QStringList{QStringLiteral("source=") + source} + options).join(QLatin1Char(',')),
                   where});
    const QDeadlineTimer deadline(deadlineMs);
    while (!Mounted() && !deadline.hasExpired() && !_daemon.waitForFinished(5) &&
           _daemon.state() != QProcess::NotRunning) {
    }
  }
  ~SlowFsMount() {
    ::umount2(QFile::encodeName(_where).constData(), MNT_DETACH);
    if (!_daemon.waitForFinished(_deadlineMs)) _daemon.kill();
  }
  SlowFsMount(const SlowFsMount&) = delete;
  SlowFsMount& operator=(const SlowFsMount&) = delete;

  bool Mounted() const {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    return table.open(QIODevice::ReadOnly) && table.readAll().contains(' ' + QFile::encodeName(_where) + ' ');
  }

private:
  QString _where;
  int _deadlineMs;
  QProcess _daemon;
};
