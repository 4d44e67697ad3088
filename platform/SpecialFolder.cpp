/*
 * Gives each of the user's folders as a FolderItem made from Qt's writable location of the
 * matching kind.
 */
#include "SpecialFolder.h"

#include <QStandardPaths>

namespace SpecialFolder {
namespace {
FolderItem Location(QStandardPaths::StandardLocation location) {
  // Only the path is looked up: the folder is neither created nor checked here, so it may not
  // exist yet.
  return FolderItem(QStandardPaths::writableLocation(location));
}
} // namespace

FolderItem Pictures() { return Location(QStandardPaths::PicturesLocation); }
FolderItem Desktop() { return Location(QStandardPaths::DesktopLocation); }
FolderItem Music() { return Location(QStandardPaths::MusicLocation); }
FolderItem Documents() { return Location(QStandardPaths::DocumentsLocation); }
FolderItem ApplicationData() { return Location(QStandardPaths::GenericDataLocation); }
FolderItem Preferences() { return Location(QStandardPaths::GenericConfigLocation); }
FolderItem Temporary() { return Location(QStandardPaths::TempLocation); }
} // namespace SpecialFolder
