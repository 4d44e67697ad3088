#pragma once
// Work that something left to another thread as it went, and that the end of
// the program must see done where it can: a copy whose page closed under it
// (the program quits) removes the folders it made and left empty. Such work
// has a bound of its own, or says while the end waits whether it still goes
// on (its disk shows signs of work); the end waits for it, blocking, and
// never longer than the bound it gives. Any thread.

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class ProgramEndWaits {
public:
  // Whether the work still goes on, the end having begun to wait at
  // `waitBegan` (Milliseconds()).
  using GoesOn = std::function<bool(std::int64_t waitBegan)>;

  // Counted from its making to its end: while one lives (and goes on), the end waits.
  class Work {
  public:
    Work();
    explicit Work(GoesOn goesOn);
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

  private:
    std::shared_ptr<const GoesOn> _goesOn; // none: it always goes on
  };

  // Blocks until no Work lives, or none that lives goes on, `mostMs` at
  // most; true when none is left.
  static bool AwaitAll(int mostMs);
  // The works that live now.
  static int Pending();
};

} // namespace platform
