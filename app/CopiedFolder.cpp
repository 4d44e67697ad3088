/*
 * Tells the folder a copy wrote into by its path together with its device and inode, and looks on
 * the disk at whether it still holds photos. Of records the device and inode from an open handle.
 * Look opens the path again and answers Gone when it cannot be opened or stands on another device
 * and inode. Otherwise it searches the folder and its immediate subfolders for a regular file.
 */
#include "CopiedFolder.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A hidden name is no photo: a file still being written stands under one.
bool Hidden(const QString& name) {
  return name.startsWith(u'.');
}

bool Facts(const FolderHandle& folder, const QString& name, struct stat& facts) {
  // AT_SYMLINK_NOFOLLOW stats a link itself, so a symbolic link counts as neither a regular file
  // nor a folder and never counts as a photo.
  return ::fstatat(folder.Descriptor(), QFile::encodeName(name).constData(), &facts, AT_SYMLINK_NOFOLLOW) ==
         0;
}

} // namespace

CopiedFolder CopiedFolder::Of(const FolderHandle& folder) {
  CopiedFolder copied(folder.Item());
  struct stat facts {};
  // A null handle or a failed fstat leaves _known false, so Look then accepts whatever folder
  // stands at the path.
  if (folder && ::fstat(folder.Descriptor(), &facts) == 0) {
    copied._known = true;
    copied._device = facts.st_dev;
    copied._inode = facts.st_ino;
  }
  return copied;
}

CopiedFolder::State CopiedFolder::Look() const {
  const FolderHandle folder = FolderHandle::Open(_item);
  struct stat facts {};
  if (!folder || ::fstat(folder.Descriptor(), &facts) != 0) return State::Gone;
  if (_known && (facts.st_dev != _device || facts.st_ino != _inode)) return State::Gone;
  return HoldsPhotos(folder) ? State::HoldsPhotos : State::NoPhotos;
}

// The photos stand in album folders; a file of its own counts too.
bool CopiedFolder::HoldsPhotos(const FolderHandle& folder) {
  for (const QString& name : folder.Children()) {
    struct stat facts {};
    if (Hidden(name) || !Facts(folder, name, facts)) continue;
    // The search goes only one level down. A file inside a subfolder of a subfolder does not
    // count, and a subfolder that cannot be opened gives false through HoldsFile's null check.
    if (S_ISREG(facts.st_mode) || (S_ISDIR(facts.st_mode) && HoldsFile(folder.OpenFolder(name)))) return true;
  }
  return false;
}

bool CopiedFolder::HoldsFile(const FolderHandle& folder) {
  if (!folder) return false;
  for (const QString& name : folder.Children()) {
    struct stat facts {};
    if (!Hidden(name) && Facts(folder, name, facts) && S_ISREG(facts.st_mode)) return true;
  }
  return false;
}
