#pragma once
// The folder a copy wrote its photos into, known by what it is (its device
// and inode, taken from the folder held open as it was made), not only by its
// path: a folder put under that name since is not it. Whether it still holds
// photos is looked at on the disk: on the disk's own thread, never the window's.

#include "FolderHandle.h"
#include "FolderItem.h"

#include <sys/types.h>

class CopiedFolder {
public:
  enum class State {
    HoldsPhotos, // a file in it, or in a folder in it
    NoPhotos,    // still there, but what was copied into it has gone
    Gone,        // nothing there, or another folder
  };

  CopiedFolder() = default;
  // The folder at `item`, whichever stands there when looked at.
  explicit CopiedFolder(FolderItem item) : _item(std::move(item)) {}
  // The folder held open by `folder`: an fstat, on the disk's thread.
  static CopiedFolder Of(const FolderHandle& folder);

  // What stands at its path now. On the disk's thread.
  State Look() const;
  const FolderItem& Item() const { return _item; }

private:
  static bool HoldsPhotos(const FolderHandle& folder);
  static bool HoldsFile(const FolderHandle& folder);

  FolderItem _item;
  bool _known = false; // its device and inode
  dev_t _device = 0;
  ino_t _inode = 0;
};
