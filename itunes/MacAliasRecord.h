#pragma once
// Reads the POSIX path stored in a Mac OS alias record (version 2). The record
// is big-endian: an 8-byte prefix (creator, record size, version), the fixed
// version-2 fields up to byte 150, then tagged items (signed 16-bit tag,
// unsigned 16-bit length, data padded to an even length) ending with tag -1.
// Tag 18 holds the target's path on its volume, tag 19 the volume's mount point.

#include <QByteArray>
#include <QString>
#include <optional>

namespace MacAliasRecord {

// The absolute path of the target, or nothing when the record is not a
// well-formed version-2 alias or stores no path.
std::optional<QString> PosixPath(const QByteArray& record);

} // namespace MacAliasRecord
