#pragma once
// Free space of the local disk that device files are copied to: a copy is
// refused up front, in plain words, rather than filling the disk.

#include <FolderItem.h>
#include <QString>
#include <cstdint>

namespace LocalSpace {

// Bytes an unprivileged program can still write in `folder`; -1 when unknown.
std::int64_t Available(const FolderItem& folder);
// Raises IOException when `folder` lacks room for `bytes` more bytes of a copy
// of `what` (a device path, as the user knows it).
void Require(const FolderItem& folder, std::uint64_t bytes, const QString& what);
// "12.3 MB": a byte count for a message.
QString Size(std::uint64_t bytes);
// The message of a write that failed with `error` (ENOSPC: the disk is full).
QString WriteFailure(const FolderItem& target, const QString& what, int error);

} // namespace LocalSpace
