/*
 * Runs the device-watch test classes in one process after entering a private mount namespace,
 * which must happen while the process still has a single thread. RunHeldCheckTest joins only when
 * SNAPWICK_HELD_CHECK is defined.
 */
#include "PrivateMounts.h"

#include <QCoreApplication>
#include <unistd.h>

int RunObserverCoreTest(int argc, char** argv);
int RunVolumeWatcherTest(int argc, char** argv);
#ifdef SNAPWICK_HELD_CHECK
int RunHeldCheckTest(int argc, char** argv);
#endif

// Empty when the held-volume check can run; otherwise, the reason it cannot.
QString& NoHeldVolume() {
  static QString why;
  return why;
}

int main(int argc, char** argv) {
  // First thing: only a process with a single thread may enter a namespace.
  NoHeldVolume() = PrivateMounts::EnterInProcess();
  // An empty reason means the namespace was entered. The check then also needs /dev/fuse to be
  // readable and writable.
  if (NoHeldVolume().isEmpty() && ::access("/dev/fuse", R_OK | W_OK) != 0)
    NoHeldVolume() = QStringLiteral("/dev/fuse cannot be opened");
  QCoreApplication app(argc, argv);
  int failed = RunObserverCoreTest(argc, argv);
  failed += RunVolumeWatcherTest(argc, argv);
#ifdef SNAPWICK_HELD_CHECK
  failed += RunHeldCheckTest(argc, argv);
#endif
  // The sum of the runs' results, which is zero only if every class passed.
  return failed;
}
