#pragma once
// The program's file-name rules.

#include "FolderItem.h"

#include <QString>
#include <QStringList>

namespace Path {

// The texts that may not stand in a file name, in the order they are replaced.
QStringList GetInvalidFileNameChars();

// Turns any text (an album title, a database path) into one usable file or
// folder name: never empty, never "." or "..", at most MaxNameBytes of UTF-8.
QString CleanStringForFileName(const QString& text);

// A cleaned name as the disks of other systems (FAT, exFAT) take it: every
// character of the texts GetInvalidFileNameChars lists, each on its own (a
// single backslash too), replaced as CleanStringForFileName replaces them,
// and a name that ends in a dot or a space (which such disks drop or refuse)
// ending in the replacement instead. For a name one disk refused.
QString CleanStringForStrictDisks(const QString& name);

// The first "Snapwick N" (N = 1, 2, ...) that nothing in the user's Pictures
// folder stands under yet (file, folder or symbolic link, even a dangling one);
// the Pictures folder is asked afresh for every candidate. Nothing is created.
// Raises NilObjectException when the system names no Pictures folder.
FolderItem ReturnUniqueSnapwickFolder();

// Leaves room for " <id>.jpg" within the 255-byte name limit of Linux file systems.
inline constexpr int MaxNameBytes = 240;

// `text` cut to at most `maxBytes` of UTF-8, at a code-point boundary.
QString CutToUtf8Bytes(const QString& text, int maxBytes);

} // namespace Path
