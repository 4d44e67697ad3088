#pragma once
// The patience the tests give the disk copied to. The program tells a disk
// that has shown no sign of work for 2 s as not answering, and gives up on
// it after its patience, 20 s unless SNAPWICK_DISK_PATIENCE_MS says
// otherwise: with this one a row that waits for a give-up takes seconds, and
// the notice still comes well before it.

#include <QByteArray>
#include <QProcessEnvironment>

inline constexpr int kTestDiskPatienceMs = 4000;
inline constexpr const char* kDiskPatienceVariable = "SNAPWICK_DISK_PATIENCE_MS";

// `patienceMs` for the processes started from `environment`; 0: the program's own.
inline void SetDiskPatience(QProcessEnvironment& environment, int patienceMs) {
  if (patienceMs > 0)
    environment.insert(QString::fromLatin1(kDiskPatienceVariable), QString::number(patienceMs));
  else
    environment.remove(QString::fromLatin1(kDiskPatienceVariable));
}

// The same for the copies this process makes.
inline void SetDiskPatience(int patienceMs) {
  if (patienceMs > 0)
    qputenv(kDiskPatienceVariable, QByteArray::number(patienceMs));
  else
    qunsetenv(kDiskPatienceVariable);
}
