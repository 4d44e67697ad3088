#pragma once
// How often this program has started afresh (exec'd itself) because a thread
// handed to Qt's pool was refused. The count travels to the new image in the
// environment as "<pid>:<count>": exec keeps the process's number, so a count
// counts only for the process that wrote it. One the program inherits (from a
// shell, or from a Snapwick that started it) names another process and is
// read as none; the variable is taken out first thing, so nothing the program
// starts inherits it.

#include <string>
#include <sys/types.h>

namespace platform {

class FreshStarts {
public:
  static constexpr const char* kVariable = "SNAPWICK_FRESH_STARTS";
  // The most starts afresh one launch makes.
  static constexpr int kMost = 3;

  // The count `value` gives the process `pid`: 0 for no value, one of another
  // process, or anything but "<digits>:<digits>"; at most kMost.
  static int Parse(const char* value, pid_t pid);
  // The value that hands `count` to this process's next image.
  static std::string Value(pid_t pid, int count);
  // This process's count, with the variable removed: first thing in main.
  static int Take();
  // Before an exec of this program: the next image reads `count`.
  static void Hand(int count);
};

} // namespace platform
