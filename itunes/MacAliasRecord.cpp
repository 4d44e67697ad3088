/*
 * Reads a version-2 alias record: checks its big-endian header, walks the tagged items after the
 * 150-byte fixed part up to the declared length, and puts the mount point in front of the POSIX
 * path.
 */
#include "MacAliasRecord.h"

#include <QtEndian>
#include <cstdint>

namespace MacAliasRecord {

namespace {

constexpr std::int64_t kFixedPartV2 = 150;
constexpr std::int16_t kTagPosixPath = 18;
constexpr std::int16_t kTagMountPoint = 19;
constexpr std::int16_t kTagEnd = -1;

// Reads two bytes unchecked; callers keep offset + 4 within the record.
std::uint16_t U16(const QByteArray& b, std::int64_t offset) {
  return qFromBigEndian<std::uint16_t>(b.constData() + offset);
}

struct Paths {
  std::optional<QByteArray> Path;
  std::optional<QByteArray> MountPoint;
};

// Walks the tagged items; nothing when an item runs past the record.
std::optional<Paths> ReadItems(const QByteArray& record, std::int64_t end) {
  Paths found;
  std::int64_t offset = kFixedPartV2;
  while (offset + 4 <= end) {
    const auto tag = static_cast<std::int16_t>(U16(record, offset));
    const std::int64_t length = U16(record, offset + 2);
    if (tag == kTagEnd) return found;
    // The item's data must fit in the bytes left before end.
    if (length > end - offset - 4) return std::nullopt;
    const QByteArray data = record.mid(offset + 4, length);
    // A later item of the same tag replaces an earlier one.
    if (tag == kTagPosixPath) found.Path = data;
    if (tag == kTagMountPoint) found.MountPoint = data;
    // Odd lengths are padded to even: an item of length 5 moves offset by 10.
    offset += 4 + length + (length & 1);
  }
  return std::nullopt; // no end tag
}

} // namespace

std::optional<QString> PosixPath(const QByteArray& record) {
  if (record.size() < kFixedPartV2 + 4) return std::nullopt;
  const std::int64_t declared = U16(record, 4);
  const std::uint16_t version = U16(record, 6);
  if (version != 2 || declared < kFixedPartV2 || declared > record.size()) return std::nullopt;
  const auto paths = ReadItems(record, declared);
  if (!paths || !paths->Path || paths->Path->isEmpty() || paths->Path->contains('\0')) return std::nullopt;
  QString path = QString::fromUtf8(*paths->Path);
  if (!path.startsWith(u'/')) path.prepend(u'/');
  // The path is on its volume; a volume mounted elsewhere than "/" is put in front.
  if (paths->MountPoint && !paths->MountPoint->isEmpty() && *paths->MountPoint != "/") {
    // A mount point "/Volumes/Disk/" with path "/Music/a.mp3" gives "/Volumes/Disk/Music/a.mp3".
    QString mount = QString::fromUtf8(*paths->MountPoint);
    while (mount.endsWith(u'/'))
      mount.chop(1);
    path.prepend(mount);
  }
  return path;
}

} // namespace MacAliasRecord
