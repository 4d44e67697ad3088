// Runs inside a private mount namespace (unshare --mount): mounts a small tmpfs
// as the local disk that device files are copied to, and copies device files
// onto it that do not fit: one refused before it starts, one whose disk fills
// while it is copied. Prints one line per copy with the message the user gets.
// Exit 77 when mounting is not permitted, 1 when a copy did not fail as it must.

#include <AppServices.h>
#include <Exceptions.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <StandardFileSystem.h>
#include <Volumes.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mount.h>

namespace {

constexpr int kNotPermitted = 77;
constexpr int kDiskBytes = 1 << 20;

bool Write(const QString& path, qint64 bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'd')) == bytes;
}

// Copies `name` from the device; true when it failed with IOException, whose message is printed.
bool FailsToCopy(StandardFileSystem& fs, const QString& name, const QString& disk) {
  try {
    fs.CopyFileFromDevice(QStringLiteral("IPOD:") + name, FolderItem(disk + QLatin1Char('/') + name));
  } catch (const IOException& e) {
    std::printf("%s: %s\n", qPrintable(name), qPrintable(e.Message));
    return true;
  }
  std::fprintf(stderr, "the copy of %s did not fail\n", qPrintable(name));
  return false;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir work;
  const QString device = work.filePath(QStringLiteral("IPOD")), disk = work.filePath(QStringLiteral("disk"));
  if (!QDir().mkpath(device) || !QDir().mkpath(disk)) return 1;
  if (::mount("snapwick-test", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=1m") != 0) {
    std::fprintf(stderr, "mount tmpfs: %s\n", std::strerror(errno));
    return errno == EPERM || errno == EACCES ? kNotPermitted : 1;
  }
  StandInApp stand(FolderItem(work.filePath(QStringLiteral("data"))));
  SetApp(&stand);
  Volumes::Register(device);
  StandardFileSystem fs(FolderItem(device), QStringLiteral("IPod"), {}, {}, {}, QStringLiteral("Photos:"));
  if (!Write(device + QStringLiteral("/big.ithmb"), 3 * kDiskBytes) ||
      !Write(device + QStringLiteral("/fits.ithmb"), kDiskBytes * 3 / 4))
    return 1;
  bool ok = FailsToCopy(fs, QStringLiteral("big.ithmb"), disk);
  // Something else takes the space while the copy runs.
  bool filled = false;
  fs.FileCopyProgress = [&](std::uint64_t, std::uint64_t) {
    if (!filled) filled = Write(disk + QStringLiteral("/filler"), kDiskBytes / 2);
  };
  ok = FailsToCopy(fs, QStringLiteral("fits.ithmb"), disk) && ok;
  // Nothing half-written stays behind.
  const QStringList left = QDir(disk).entryList(QDir::Files | QDir::Hidden);
  std::printf("left: %s\n", qPrintable(left.join(QLatin1Char(' '))));
  ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
  Volumes::Unregister(device);
  SetApp(nullptr);
  return ok ? 0 : 1;
}
