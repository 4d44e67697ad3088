// Holds a lock file the way a running copy of the program does, until it is
// killed; killed with SIGKILL it leaves the lock as a crashed run would.
// Usage: framework_lock_holder <lock file>
#include <QCoreApplication>
#include <QLockFile>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) return 2;
  QLockFile lock(QString::fromLocal8Bit(argv[1]));
  lock.setStaleLockTime(0);
  if (!lock.tryLock(0)) return 1;
  std::printf("locked\n");
  std::fflush(stdout);
  for (;;)
    pause();
}
