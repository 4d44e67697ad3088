#pragma once
// Work that something left to another thread as it went, and that the end of
// the program must see done where it can: a copy whose page closed under it
// (the program quits) removes the folders it made and left empty. Such work
// has a bound of its own (it waits for its disk only while the disk answers);
// the end waits for it, blocking, and never longer than the bound it gives.
// Any thread.

namespace platform {

class ProgramEndWaits {
public:
  // Counted from its making to its end: while one lives, the end waits.
  class Work {
  public:
    Work();
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
  };

  // Blocks until no Work lives, `mostMs` at most; true when none is left.
  static bool AwaitAll(int mostMs);
  // The works that live now.
  static int Pending();
};

} // namespace platform
