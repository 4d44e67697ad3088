#pragma once
// The local copies of device files: free space of the disk they go to (a copy
// is refused up front, in plain words, rather than filling the disk), and the
// copy's file, made in a held folder and readable by the user alone.

#include <FolderHandle.h>
#include <FolderItem.h>
#include <QString>
#include <cstdint>

class NewFile;

namespace LocalSpace {

// Bytes an unprivileged program can still write in `folder`; -1 when unknown.
std::int64_t Available(const FolderItem& folder);
// Raises IOException when `folder` lacks room for `bytes` more bytes of a copy
// of `what` (a device path, as the user knows it).
void Require(const FolderItem& folder, std::uint64_t bytes, const QString& what);
void Require(const FolderHandle& folder, std::uint64_t bytes, const QString& what);
// "12.3 MB": a byte count for a message.
QString Size(std::uint64_t bytes);
// The message of a write that failed with `error` (ENOSPC: the disk is full).
QString WriteFailure(const FolderItem& target, const QString& what, int error);

// The folder that holds `file`, opened; IOException when it cannot be.
FolderHandle FolderOf(const FolderItem& file);
// Makes the file of `copy`, the copy of `what`; IOException when it cannot.
void Create(NewFile& copy, const QString& what);
// Puts the whole copy of `what` in place; IOException when it cannot.
void Commit(NewFile& copy, const QString& what);

} // namespace LocalSpace
