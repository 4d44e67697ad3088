#include "BlockDeviceActivity.h"

#include "MountTable.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The fields of the stat file before the sectors written: reads, merged
// reads, sectors read, time reading, writes, merged writes.
constexpr int kFieldsBefore = 6;

// The facts of `folder`, or of the nearest folder above it that stands (the
// folder a copy goes to is often made only later).
bool NearestStanding(QString folder, struct stat& facts) {
  while (::stat(QFile::encodeName(folder).constData(), &facts) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return false;
    const QString above = QFileInfo(folder).path();
    if (above == folder) return false;
    folder = above;
  }
  return true;
}

// A file system without a device number of its own (FUSE, btrfs) over a
// block device names that device as its mount's source.
dev_t SourceDevice(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_CLOEXEC);
  if (fd < 0) return 0;
  const std::optional<MountEntry> mount = MountTable::Holding(fd);
  ::close(fd);
  struct stat source {};
  if (!mount || !mount->Source.startsWith(QLatin1Char('/')) ||
      ::stat(QFile::encodeName(mount->Source).constData(), &source) != 0 || !S_ISBLK(source.st_mode))
    return 0;
  return source.st_rdev;
}

} // namespace

BlockDeviceActivity BlockDeviceActivity::Of(const QString& folder) {
  struct stat facts {};
  if (folder.isEmpty() || !NearestStanding(folder, facts)) return {};
  dev_t device = facts.st_dev;
  if (major(device) == 0) device = SourceDevice(folder);
  if (device == 0) return {};
  BlockDeviceActivity activity(QByteArrayLiteral("/sys/dev/block/") + QByteArray::number(major(device)) +
                               ':' + QByteArray::number(minor(device)) + QByteArrayLiteral("/stat"));
  return activity.WrittenSectors() ? activity : BlockDeviceActivity();
}

std::optional<std::uint64_t> BlockDeviceActivity::WrittenSectors() const {
  if (!IsValid()) return std::nullopt;
  const int fd = ::open(_statFile.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[512];
  const ssize_t got = ::read(fd, text, sizeof text);
  ::close(fd);
  if (got <= 0) return std::nullopt;
  return WrittenSectorsIn(QByteArray(text, got));
}

std::optional<std::uint64_t> BlockDeviceActivity::WrittenSectorsIn(const QByteArray& stat) {
  const QList<QByteArray> fields = stat.simplified().split(' ');
  if (fields.size() <= kFieldsBefore) return std::nullopt;
  bool ok = false;
  const std::uint64_t sectors = fields[kFieldsBefore].toULongLong(&ok);
  return ok ? std::optional<std::uint64_t>(sectors) : std::nullopt;
}
