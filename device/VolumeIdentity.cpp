/*
 * Builds a volume's identity from what the kernel reports through its open root folder: a UUID and
 * FAT serial read by ioctl, the statfs type and fsid, and the iPod's description. Read fills every
 * part; Confirm rereads only the file system part and passes to the description's own check only
 * when that part still matches. Equality compares both byte strings and the names the description
 * holds.
 */
#include "VolumeIdentity.h"

#include <cerrno>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>

namespace {

// Linux 6.5; the system headers may be older.
struct FileSystemUuid {
  std::uint8_t Length;
  std::uint8_t Bytes[16];
};
constexpr unsigned long kGetFileSystemUuid = _IOR(0x15, 0, FileSystemUuid);

constexpr long kExtMagic = 0xEF53;
constexpr long kBtrfsMagic = 0x9123683E;

QByteArray Bytes(const void* data, std::size_t size) {
  return {static_cast<const char*>(data), static_cast<qsizetype>(size)};
}

QByteArray FileSystemUuidOf(int root) {
  FileSystemUuid uuid{};
  // A failing ioctl, or a length of zero or beyond the sixteen bytes held, counts as no UUID.
  if (::ioctl(root, kGetFileSystemUuid, &uuid) != 0 || uuid.Length == 0 || uuid.Length > sizeof uuid.Bytes)
    return {};
  const QByteArray bytes = Bytes(uuid.Bytes, uuid.Length);
  // An all-zero UUID tells nothing, so it counts as none.
  return bytes.count('\0') == bytes.size() ? QByteArray() : "uuid " + bytes.toHex();
}

QByteArray FatSerialOf(int root) {
  std::uint32_t serial = 0;
  if (::ioctl(root, FAT_IOCTL_GET_VOLUME_ID, &serial) != 0) return {};
  // The leading space separates this from a UUID part; the final trimmed() drops it when no UUID
  // came first.
  return " fat " + QByteArray::number(serial, 16);
}

} // namespace

// The kernel's id of the file system; only ext2/3/4 and btrfs make it of
// their UUID, the others of the device's number.
void VolumeIdentity::ReadFileSystem(int root) {
  _fileSystem = FileSystemUuidOf(root) + FatSerialOf(root);
  struct statfs facts {};
  if (::fstatfs(root, &facts) != 0) {
    _kind = "unknown";
  } else {
    const QByteArray id = Bytes(&facts.f_fsid, sizeof facts.f_fsid);
    _kind = QByteArray::number(static_cast<qlonglong>(facts.f_type), 16) + ' ' + id.toHex();
    const bool fromUuid = facts.f_type == kExtMagic || facts.f_type == kBtrfsMagic;
    // Other types build their fsid from the device number, which a newcomer at the folder may
    // share, so only ext and btrfs ids join _fileSystem; _kind takes the fsid in every case.
    if (fromUuid && id.count('\0') != id.size()) _fileSystem += " fsid " + id.toHex();
  }
  _fileSystem = _fileSystem.trimmed();
}

VolumeIdentity VolumeIdentity::Read(int root, const QString& rootPath, bool confined, int& error) {
  VolumeIdentity identity;
  identity.ReadFileSystem(root);
  identity._description = DeviceDescription::Read(root, rootPath, confined, error);
  return identity;
}

bool VolumeIdentity::operator==(const VolumeIdentity& other) const {
  return _fileSystem == other._fileSystem && _kind == other._kind &&
         _description.Names() == other._description.Names();
}

VolumeIdentity::Look VolumeIdentity::Confirm(int root, const QString& rootPath, bool confined) {
  VolumeIdentity now;
  now.ReadFileSystem(root);
  // A file system part that differs already shows another volume, without reading the description.
  if (now._fileSystem != _fileSystem || now._kind != _kind) return {Seen::Other, 0};
  return _description.Confirm(root, rootPath, confined);
}
