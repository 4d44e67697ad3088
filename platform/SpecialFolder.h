#pragma once
// The user's folders, from the XDG settings (QStandardPaths).

#include "FolderItem.h"

namespace SpecialFolder {
FolderItem Pictures();
FolderItem Desktop();
FolderItem Music();
FolderItem Documents();
FolderItem ApplicationData();  // $XDG_DATA_HOME
FolderItem Preferences();      // $XDG_CONFIG_HOME
FolderItem Temporary();
} // namespace SpecialFolder
