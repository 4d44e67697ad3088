#pragma once
// Lets go of every call that fsync_fault_fs holds: its release file is made,
// and the driver is told at once (SIGUSR1); every hold from then on answers.

#include <QFile>
#include <QProcess>
#include <QString>
#include <csignal>
#include <sys/types.h>

inline void ReleaseHeldCalls(const QString& release, const QProcess& driver) {
  QFile(release).open(QIODevice::WriteOnly);
  if (driver.state() != QProcess::NotRunning) ::kill(pid_t(driver.processId()), SIGUSR1);
}
