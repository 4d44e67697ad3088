#pragma once
// The number of files the process may hold open. A desktop session gives its
// programs a soft limit (often 1,024) far below the hard one; a copy holds few
// files whatever the device holds, so nothing depends on a higher limit, but
// one costs nothing and leaves room to whatever else the process opens.

namespace platform {

// Raises the soft limit of open files to the hard limit, once, first thing in
// main. A program started through fork (the desktop's opener) gets the limit
// the process was started with: it may still use select(), which fails on
// descriptors past 1,024.
void RaiseOpenFileLimit();

// The files the process may hold open at once (all the hard limit allows, once raised).
long OpenFilesAllowed();

} // namespace platform
