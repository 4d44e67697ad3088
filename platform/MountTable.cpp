#include "MountTable.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif

namespace MountTable {
namespace {

// mountinfo escapes space, tab, newline and backslash as \ooo.
QString Unescape(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const QByteArray digits = field.mid(i + 1, 3);
      bool ok = digits.size() == 3;
      for (char c : digits)
        ok = ok && c >= '0' && c <= '7';
      if (ok) {
        out.append(static_cast<char>(digits.toInt(nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.append(field[i]);
  }
  return QString::fromUtf8(out);
}

// The whole table, read through `descriptor` from its start; empty when the read fails.
QByteArray ReadAll(int descriptor) {
  if (::lseek(descriptor, 0, SEEK_SET) != 0) return {};
  QByteArray table;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    if (got == 0) return table;
    table.append(buffer, got);
  }
}

// The kernel flags an open table after every mount, unmount or remount in the
// namespace, once for each open file: this one is polled by Current() alone,
// so that no other reader (the volume watcher's event loop) takes the flag
// before it.
struct Kept {
  std::mutex Mutex;
  int Descriptor = -1;
  bool Read = false;
  std::uint64_t Reads = 0;
  MountSnapshot Last;

  bool Changed() const {
    pollfd flag{Descriptor, POLLPRI, 0};
    return !Read || (::poll(&flag, 1, 0) > 0 && (flag.revents & (POLLPRI | POLLERR)));
  }
};

Kept& TheKept() {
  static Kept kept;
  return kept;
}

} // namespace

QList<MountEntry> Parse(const QByteArray& mountinfo) {
  QList<MountEntry> entries;
  for (const QByteArray& line : mountinfo.split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    const qsizetype dash = fields.indexOf("-");
    if (fields.size() < 5 || dash < 6 || dash + 2 >= fields.size()) continue;
    bool idOk = false, parentOk = false;
    const std::int64_t id = fields[0].toLongLong(&idOk);
    const std::int64_t parent = fields[1].toLongLong(&parentOk);
    entries.append({Unescape(fields[4]), Unescape(fields[dash + 2]), Unescape(fields[dash + 1]),
                    idOk ? id : -1, parentOk ? parent : -1});
  }
  return entries;
}

QString MountInfoPath() {
  return QStringLiteral("/proc/self/mountinfo");
}

namespace {

MountSnapshot Snapshot(bool again) {
  Kept& kept = TheKept();
  const std::lock_guard lock(kept.Mutex);
  if (kept.Descriptor < 0)
    kept.Descriptor = ::open(QFile::encodeName(MountInfoPath()).constData(), O_RDONLY | O_CLOEXEC);
  if (kept.Descriptor < 0) return {};
  if (kept.Read && !(again && kept.Changed())) return kept.Last;
  // A live system always has "/" mounted: an empty table is a failed read, read again next time.
  QList<MountEntry> entries = Parse(ReadAll(kept.Descriptor));
  kept.Read = !entries.isEmpty();
  if (!kept.Read) return {};
  kept.Last = {++kept.Reads, std::move(entries)};
  return kept.Last;
}

} // namespace

MountSnapshot Current() {
  return Snapshot(true);
}

MountSnapshot Kept() {
  return Snapshot(false);
}

QList<MountEntry> ReadCurrent() {
  return Current().Entries;
}

std::optional<MountEntry> Covering(const QList<MountEntry>& mounts, const QString& path) {
  const auto holds = [&](const QString& point) {
    return point == path || point == QLatin1String("/") || path.startsWith(point + QLatin1Char('/'));
  };
  qsizetype deepest = -1;
  for (const MountEntry& entry : mounts)
    if (holds(entry.MountPoint)) deepest = std::max(deepest, entry.MountPoint.size());
  // Mounts stacked on one point: the top one is the one no other stands on.
  std::optional<MountEntry> top;
  for (const MountEntry& entry : mounts) {
    if (entry.MountPoint.size() != deepest || !holds(entry.MountPoint)) continue;
    const bool covered = std::any_of(mounts.cbegin(), mounts.cend(), [&](const MountEntry& other) {
      return other.ParentId == entry.Id && other.Id != entry.Id && other.MountPoint == entry.MountPoint;
    });
    if (!covered) top = entry;
  }
  return top;
}

std::optional<MountEntry> Holding(int fd) {
  struct statx facts {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &facts) != 0 ||
      !(facts.stx_mask & STATX_MNT_ID))
    return std::nullopt;
  const auto id = static_cast<std::int64_t>(facts.stx_mnt_id);
  for (const MountEntry& entry : Current().Entries)
    if (entry.Id == id) return entry;
  return std::nullopt;
}

} // namespace MountTable
