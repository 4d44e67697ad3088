#pragma once
// The MD5 of a file as 32 lower-case hexadecimal digits, read in small chunks
// that give way to the other threads.

#include <FolderItem.h>
#include <QString>

namespace FileHash {
// Empty text for a nil item; IOException when the file cannot be read.
QString MD5(const FolderItem& file);
} // namespace FileHash
