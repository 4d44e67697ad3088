#pragma once
// Real mounts for the tests of full and vanishing disks. They are made in a
// private mount namespace, so nothing reaches the machine's mount table: root
// gets one as it is; any other user gets one inside a user namespace of its own,
// where it is root over its own files, wherever the kernel allows that.
//
// A test program that needs them starts with SNAPWICK_MOUNT_TEST_MAIN (or
// EnterInProcess) and is registered with SKIP_RETURN_CODE kSkipped, so that
// where mounting is refused ctest lists it as skipped, with the reason in its
// output, and never as passed.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace PrivateMounts {

// The exit status of a test program that cannot run here (SKIP_RETURN_CODE).
inline constexpr int kSkipped = 77;

// Whether the process gets a user namespace of its own: only where it must
// to mount (any user but root), or wherever it can (for the limits kept per
// user namespace, which a test may then change without touching the
// machine's; root in a process that already runs threads gets none).
enum class Users { OwnWhereNeeded, Own };

// The options of unshare(1) that run a command in a private mount namespace.
inline QStringList UnshareArguments() {
  QStringList arguments;
  if (::geteuid() != 0) arguments << QStringLiteral("--user") << QStringLiteral("--map-root-user");
  arguments << QStringLiteral("--mount") << QStringLiteral("--propagation") << QStringLiteral("private");
  return arguments;
}

// Why no small file system can be mounted here, or nothing when one can: a
// tmpfs is mounted and dropped again in a namespace of its own.
inline QString Refused() {
  QTemporaryDir probe;
  if (!probe.isValid()) return QStringLiteral("no temporary folder for the probe");
  QProcess process;
  process.start(QStringLiteral("unshare"), UnshareArguments()
                                               << QStringLiteral("mount") << QStringLiteral("-t")
                                               << QStringLiteral("tmpfs") << QStringLiteral("-o")
                                               << QStringLiteral("size=64k")
                                               << QStringLiteral("snapwick-probe") << probe.path());
  if (!process.waitForFinished(60000)) return QStringLiteral("unshare did not run: ") + process.errorString();
  if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {};
  return QStringLiteral("unshare %1 mount -t tmpfs: %2")
      .arg(UnshareArguments().join(u' '), QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
}

// This program's path, read from /proc/self/exe once, the first time it is
// asked; EnterInProcess asks before the process moves. A test that starts
// itself (or a program beside it) takes the path here: in a chroot, once the
// process is in a mount namespace of its own, /proc/self/exe names the program
// by its path outside the root, and QCoreApplication::applicationFilePath(),
// asked then, gives nothing that can be started.
inline QString ThisProgram() {
  static const QString path = [] {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return length > 0 && length < ssize_t(sizeof buffer) ? QFile::decodeName(QByteArray(buffer, length))
                                                         : QString();
  }();
  return path;
}

namespace detail {
inline bool WriteProcFile(const char* path, const QByteArray& text) {
  QFile file(QString::fromLatin1(path));
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush();
}

inline QString Failed(const char* what) {
  return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// The steps of EnterInProcess, in the calling process. `left` tells whether it
// has left its own namespaces, whatever came after.
inline QString Enter(Users users, bool& left) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  bool ownUsers = uid != 0 || users == Users::Own;
  if (::unshare(ownUsers ? CLONE_NEWUSER | CLONE_NEWNS : CLONE_NEWNS) != 0) {
    // A process that runs threads already (a sanitizer's) cannot leave its
    // user namespace; root mounts without one.
    if (uid != 0 && ownUsers) return Failed("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
    if (::unshare(CLONE_NEWNS) != 0) return Failed("unshare(CLONE_NEWNS)");
    ownUsers = false;
  }
  left = true;
  if (ownUsers && (!WriteProcFile("/proc/self/setgroups", "deny") ||
                   !WriteProcFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
                   !WriteProcFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1")))
    return Failed("the user namespace's id maps could not be written");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Failed("making the mounts private");
  const QByteArray probe = QFile::encodeName(QDir::tempPath()) + "/snapwick-probe-XXXXXX";
  QByteArray folder = probe;
  if (!::mkdtemp(folder.data())) return Failed("mkdtemp");
  QString why;
  if (::mount("snapwick-probe", folder.constData(), "tmpfs", 0, "size=64k") != 0)
    why = Failed("mount tmpfs");
  else
    ::umount2(folder.constData(), MNT_DETACH);
  ::rmdir(folder.constData());
  return why;
}

// The same steps in a child process, which ends with them: why they failed
// there, or nothing.
inline QString EnterInChild(Users users) {
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) return Failed("pipe2");
  const pid_t child = ::fork();
  if (child < 0) {
    const QString why = Failed("fork");
    ::close(channel[0]);
    ::close(channel[1]);
    return why;
  }
  if (child == 0) {
    ::close(channel[0]);
    bool left = false;
    const QByteArray why = Enter(users, left).toLocal8Bit();
    for (qsizetype done = 0; done < why.size();) {
      const ssize_t wrote = ::write(channel[1], why.constData() + done, std::size_t(why.size() - done));
      if (wrote <= 0 && errno != EINTR) break;
      if (wrote > 0) done += wrote;
    }
    ::_exit(why.isEmpty() ? 0 : 1);
  }
  ::close(channel[1]);
  QByteArray why;
  char buffer[512];
  for (;;) {
    const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
    if (got > 0) why.append(buffer, got);
    if (got == 0 || (got < 0 && errno != EINTR)) break;
  }
  ::close(channel[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!why.isEmpty()) return QString::fromLocal8Bit(why);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return QStringLiteral("the namespace probe did not end");
  return {};
}
} // namespace detail

// Moves this process into a private mount namespace (and a user namespace of
// its own when it is not root, or where `users` asks) and checks that a tmpfs
// mounts there. Only a process with a single thread may do so: call it first thing in main. Empty
// when it worked, else why not; the process is then as it was. The steps are
// taken in a child first, since a process that has left its user namespace
// cannot go back: should one fail here after all that worked there, the
// program ends as skipped (kSkipped), with the reason.
inline QString EnterInProcess(Users users = Users::OwnWhereNeeded) {
  ThisProgram();
  if (const QString refused = detail::EnterInChild(users); !refused.isEmpty()) return refused;
  bool left = false;
  const QString why = detail::Enter(users, left);
  if (!why.isEmpty() && left) {
    std::printf("SKIP: mounting is not possible here, and this process can no longer run its tests: %s\n",
                qPrintable(why));
    std::fflush(stdout);
    std::_Exit(kSkipped);
  }
  return why;
}

inline int Skip(const QString& why) {
  std::printf("SKIP: mounting is not possible here, so these tests cannot run: %s\n", qPrintable(why));
  return kSkipped;
}

// Runs the tests of `test`; 1 for any failure, so that no count of failures
// reads as kSkipped.
inline int Run(QObject& test, int argc, char** argv) {
  return QTest::qExec(&test, argc, argv) == 0 ? 0 : 1;
}

} // namespace PrivateMounts

// main() of a test program whose every test mounts through unshare(1).
#define SNAPWICK_MOUNT_TEST_MAIN(TestClass)                                                                  \
  int main(int argc, char** argv) {                                                                          \
    QCoreApplication app(argc, argv);                                                                        \
    const QString refused = PrivateMounts::Refused();                                                        \
    if (!refused.isEmpty()) return PrivateMounts::Skip(refused);                                             \
    TestClass test;                                                                                          \
    return PrivateMounts::Run(test, argc, argv);                                                             \
  }
