#pragma once
// The kernel's table of mounted file systems (/proc/self/mountinfo).

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

struct MountEntry {
  QString MountPoint;  // decoded ("\040" → " ")
  QString Source;
  QString FileSystemType;
  // The kernel's number of the mount (unique among the mounts that exist), and
  // of the mount it stands on.
  std::int64_t Id = -1;
  std::int64_t ParentId = -1;
  bool operator==(const MountEntry&) const = default;
};

namespace MountTable {
QList<MountEntry> Parse(const QByteArray& mountinfo);
QList<MountEntry> ReadCurrent();  // empty when the table cannot be read
QString MountInfoPath();          // "/proc/self/mountinfo"
// The mount that a walk to the absolute, link-free `path` ends on: the one on
// top at the deepest mount point that holds the path; nothing when none does.
std::optional<MountEntry> Covering(const QList<MountEntry>& mounts, const QString& path);
} // namespace MountTable
