#pragma once
// Telling why the program cannot start where the user who started it sees it.
// A program started from the desktop's menu has no terminal: a line on stderr
// alone is never seen. Qt cannot be asked to show the message: it is the
// threads and descriptors Qt needs that the system refused. So the message
// goes to stderr, and, when an X display can be reached, into a small window
// drawn on the calling thread through one X connection, with no thread and no
// process started.
//
// No Qt: nothing here may need what the program could not get.

#include <string>

namespace platform {

// Prints `message` and a line break on stderr, then shows it in a window
// titled `title` on the X display until the user closes it (OK, any key, or
// the window's close button). Only stderr where no display is there or the
// program was asked for another Qt platform (QT_QPA_PLATFORM, e.g. offscreen).
void TellStartRefused(const std::string& title, const std::string& message);

} // namespace platform
