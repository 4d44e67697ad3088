#pragma once
// How many threads this process runs now: what a test counts to tell that a
// device or a disk that holds a call keeps a bounded number of them.

#include <QDir>
#include <QString>

inline int ProcessThreads() {
  return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}
