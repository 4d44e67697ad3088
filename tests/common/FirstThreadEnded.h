#pragma once
// Whether the first thread of `process` has ended: the process is gone, or
// only threads that a device or disk holds in the kernel keep it, and it
// stands as a zombie.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/types.h>

inline bool FirstThreadEnded(pid_t process) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray facts = stat.readAll();
  const qsizetype nameEnd = facts.lastIndexOf(')');
  return nameEnd < 0 || facts.mid(nameEnd + 2, 1) == "Z" || facts.mid(nameEnd + 2, 1) == "X";
}
