#pragma once
// The kernel's table of mounted file systems (/proc/self/mountinfo), read
// again only after the kernel has told of a change, so that a look at it
// costs the same with 2,000 mounts as with 20.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

struct MountEntry {
  QString MountPoint; // decoded ("\040" → " ")
  QString Source;
  QString FileSystemType;
  // The kernel's number of the mount (unique among the mounts that exist), and
  // of the mount it stands on.
  std::int64_t Id = -1;
  std::int64_t ParentId = -1;
  bool operator==(const MountEntry&) const = default;
};

// The table as one read found it; `Generation` grows with every read that
// follows a change (and is 0 for a table that could not be read).
struct MountSnapshot {
  std::uint64_t Generation = 0;
  QList<MountEntry> Entries;
};

namespace MountTable {
QList<MountEntry> Parse(const QByteArray& mountinfo);
// The table as it stands now, from any thread, whether or not an event loop
// runs: the table kept from the last read, unless the kernel has flagged the
// table as changed since (a look that waits for nothing). It is the table of
// the mount namespace the process was in at the first look.
MountSnapshot Current();
// The table as the last look at it found it, even when the kernel has flagged
// a change since (read only when it never was): for a caller whose own look
// tells what a change would, so that a burst of changes costs it nothing.
MountSnapshot Kept();
QList<MountEntry> ReadCurrent(); // Current().Entries: empty when the table cannot be read
QString MountInfoPath();         // "/proc/self/mountinfo"
// The mount that a walk to the absolute, link-free `path` ends on: the one on
// top at the deepest mount point that holds the path; nothing when none does.
std::optional<MountEntry> Covering(const QList<MountEntry>& mounts, const QString& path);
// The mount that holds what the descriptor `fd` names (an open folder): found
// by the mount's number the kernel gives for the descriptor itself, which
// names the mount exactly where a device number does not (FUSE mounts, bind
// mounts); nothing when the kernel does not tell it, or the table lacks it.
std::optional<MountEntry> Holding(int fd);
} // namespace MountTable
