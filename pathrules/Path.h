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

// The first "Snapwick N" (N = 1, 2, ...) that does not exist yet in the user's
// Pictures folder, as a file or a folder; the Pictures folder is asked afresh
// for every candidate. Nothing is created. Raises NilObjectException when the
// system names no Pictures folder.
FolderItem ReturnUniqueSnapwickFolder();

// Leaves room for " <id>.jpg" within the 255-byte name limit of Linux file systems.
inline constexpr int MaxNameBytes = 240;

} // namespace Path
