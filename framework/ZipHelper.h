#pragma once
// Packs folder trees into a zip archive, one entry per file, "/" between the
// names whatever the platform.

#include "FolderItem.h"

#include <QString>

class ZipArchive;

namespace ZipHelper {
// Adds every file below `folder` as prefix + folder name + "/" + its path.
// Symbolic links are left out: the archive holds what is really in the tree.
void ZipFolder(ZipArchive& archive, const FolderItem& folder, const QString& prefix);
// Adds `file` as prefix + its name, dated with its modification time.
void ZipFile(ZipArchive& archive, const FolderItem& file, const QString& prefix);
} // namespace ZipHelper
