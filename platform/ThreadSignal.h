#pragma once
// A wake-up that any thread may raise and one waiter takes: a fiber waits
// parked, so the event loop and the other fibers go on; any other caller
// blocks. Worker threads use it to tell the fiber that hands them work that
// results are ready.

#include <memory>

namespace platform {

class ThreadSignal {
public:
  ThreadSignal();
  ~ThreadSignal();
  ThreadSignal(const ThreadSignal&) = delete;
  ThreadSignal& operator=(const ThreadSignal&) = delete;

  // Any thread. A raise that nobody waits for is kept for the next Wait.
  void Raise();
  // Waits until raised or `timeoutMs` passed; true when raised, and the raise is
  // taken. May also return false early: callers check their own condition.
  bool Wait(int timeoutMs);

private:
  struct Shared;
  bool WaitParked(int timeoutMs);
  bool WaitBlocking(int timeoutMs);
  std::shared_ptr<Shared> _shared;
};

} // namespace platform
