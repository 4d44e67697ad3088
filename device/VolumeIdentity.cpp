#include "VolumeIdentity.h"

#include "BeneathFolder.h"

#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Linux 6.5; the system headers may be older.
struct FileSystemUuid {
  std::uint8_t Length;
  std::uint8_t Bytes[16];
};
constexpr unsigned long kGetFileSystemUuid = _IOR(0x15, 0, FileSystemUuid);

constexpr long kExtMagic = 0xEF53;
constexpr long kBtrfsMagic = 0x9123683E;
// A description is a few kilobytes; what lies past this tells nothing more.
constexpr qsizetype kDescriptionBytes = 256 * 1024;

QByteArray Bytes(const void* data, std::size_t size) {
  return {static_cast<const char*>(data), static_cast<qsizetype>(size)};
}

QByteArray FileSystemUuidOf(int root) {
  FileSystemUuid uuid{};
  if (::ioctl(root, kGetFileSystemUuid, &uuid) != 0 || uuid.Length == 0 || uuid.Length > sizeof uuid.Bytes)
    return {};
  const QByteArray bytes = Bytes(uuid.Bytes, uuid.Length);
  return bytes.count('\0') == bytes.size() ? QByteArray() : "uuid " + bytes.toHex();
}

QByteArray FatSerialOf(int root) {
  std::uint32_t serial = 0;
  if (::ioctl(root, FAT_IOCTL_GET_VOLUME_ID, &serial) != 0) return {};
  return " fat " + QByteArray::number(serial, 16);
}

// The kernel's id of the file system; only ext2/3/4 and btrfs make it of
// their UUID, the others of the device's number.
void StatFileSystem(int root, QByteArray& fileSystem, QByteArray& kind) {
  struct statfs facts {};
  if (::fstatfs(root, &facts) != 0) {
    kind = "unknown";
    return;
  }
  const QByteArray id = Bytes(&facts.f_fsid, sizeof facts.f_fsid);
  kind = QByteArray::number(static_cast<qlonglong>(facts.f_type), 16) + ' ' + id.toHex();
  const bool fromUuid = facts.f_type == kExtMagic || facts.f_type == kBtrfsMagic;
  if (fromUuid && id.count('\0') != id.size()) fileSystem += " fsid " + id.toHex();
}

// One file of the description: its bytes, "none" where it is missing, and
// "unreadable" where it cannot be read.
QByteArray DescriptionFile(int root, const QString& rootPath, const QString& name, bool confined) {
  const BeneathFolder::Found found = BeneathFolder::Find(
      root, rootPath, {QStringLiteral("iPod_Control"), QStringLiteral("Device"), name}, confined);
  if (!found.Item.IsValid()) return found.Error == ENOENT || !found.Named ? QByteArray() : "unreadable";
  // Both held open, the two lie on one mount only if the kernel numbers them alike.
  struct statx facts {
  }, rootFacts{};
  if (::statx(found.Item.Get(), "", AT_EMPTY_PATH, STATX_TYPE | STATX_MNT_ID, &facts) != 0 ||
      ::statx(root, "", AT_EMPTY_PATH, STATX_MNT_ID, &rootFacts) != 0 || !S_ISREG(facts.stx_mode) ||
      facts.stx_mnt_id != rootFacts.stx_mnt_id)
    return "unreadable";
  const HeldDescriptor file(BeneathFolder::OpenForReading(found, root, rootPath, confined));
  if (!file.IsValid()) return "unreadable";
  QByteArray bytes(kDescriptionBytes, Qt::Uninitialized);
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        ::pread(file.Get(), bytes.data() + done, static_cast<std::size_t>(bytes.size() - done), done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return "unreadable";
    if (got == 0) break;
    done += got;
  }
  bytes.truncate(done);
  return bytes;
}

} // namespace

VolumeIdentity VolumeIdentity::Read(int root, const QString& rootPath, bool confined) {
  VolumeIdentity identity;
  identity._fileSystem = FileSystemUuidOf(root) + FatSerialOf(root);
  StatFileSystem(root, identity._fileSystem, identity._kind);
  identity._fileSystem = identity._fileSystem.trimmed();
  for (const QString& name : {QStringLiteral("SysInfo"), QStringLiteral("SysInfoExtended")}) {
    const QByteArray bytes = DescriptionFile(root, rootPath, name, confined);
    if (!bytes.isEmpty())
      identity._device += name.toUtf8() + ' ' + QByteArray::number(bytes.size()) + ' ' + bytes;
  }
  return identity;
}
