#pragma once
// Watches the root folders of bound volumes for the end of what they are: the
// folder removed or moved away, or its file system unmounted. A watch keeps
// nothing busy: the volume can still be unmounted as usual. One kernel watch
// list serves the whole program, from any thread.

#include <QByteArray>

namespace MountWatch {

// Starts watching the folder at `path`; its number, or -1 when it cannot be
// watched (the user's inotify instances or watches used up, no such folder).
int Add(const QByteArray& path);
// Stops one watch that Add gave.
void Remove(int watch);
// False once the folder of `watch` was removed or moved, or its file system
// unmounted (and for a watch that Add did not give).
bool Intact(int watch);

} // namespace MountWatch
