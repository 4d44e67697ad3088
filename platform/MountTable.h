#pragma once
// The kernel's table of mounted file systems (/proc/self/mountinfo).

#include <QByteArray>
#include <QList>
#include <QString>

struct MountEntry {
  QString MountPoint;  // decoded ("\040" → " ")
  QString Source;
  QString FileSystemType;
  bool operator==(const MountEntry&) const = default;
};

namespace MountTable {
QList<MountEntry> Parse(const QByteArray& mountinfo);
QList<MountEntry> ReadCurrent();  // empty when the table cannot be read
QString MountInfoPath();          // "/proc/self/mountinfo"
} // namespace MountTable
