#pragma once
// Folder-item helpers of the framework.

#include "FolderItem.h"

#include <QString>

namespace FolderItemHelper {
// The item's whole name; no extension is removed.
QString NameWithoutExtension(const FolderItem& item);
// Deletes the item, a folder with everything in it, deepest first. Failures are
// not reported: what cannot be deleted stays, and so do the folders above it.
// A symbolic link is removed as a link; what it points to is never touched.
void DeleteAll(const FolderItem& item);
} // namespace FolderItemHelper
