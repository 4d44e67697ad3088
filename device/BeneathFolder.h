#pragma once
// Items of a volume, found from its root folder held open. The walk never
// leaves that folder (no "..", no link that leads out of it), names are
// matched exactly and else ignoring case (iPods ignore it), and what is found
// is held by a descriptor that only points at it (O_PATH): a device node, a
// pipe or a socket is not opened by being found, and a link that the path
// ends in is found as the link itself, never as what it leads to (a device
// file is a regular file, and a link is none). Where the kernel cannot
// confine a walk to a folder (before 5.6), the path is resolved as
// Volumes::ResolveInside does and opened by its name.

#include "HeldDescriptor.h"

#include <QString>
#include <QStringList>

namespace BeneathFolder {

struct Found {
  HeldDescriptor Item; // what was found, when it was
  bool Named = true;   // false when the parts name no item: a folder on the way missing, a way out
  int Error = 0;       // why nothing was found where the parts name an item (ENOENT: the last part missing)
  QString Relative;    // the path below the root, as found ("Photos/Thumbs/F1067_1.ithmb")
};

// `parts` below `root`, the folder held open that `rootPath` named when it was
// opened. `confined`: walk with the kernel's confinement where it has it.
Found Find(int root, const QString& rootPath, const QStringList& parts, bool confined);

// The regular file held as `found.Item`, opened for reading without waiting
// (O_NONBLOCK); -1 with errno set when it cannot be.
int OpenForReading(const Found& found, int root, const QString& rootPath, bool confined);

} // namespace BeneathFolder
