#pragma once
// The life of something that fibers and handlers work for: a page, a window.
// Code that works for it runs inside a CancellationScope of it. Closing it ends
// that work: a fiber inside is woken and ends at its next switch point
// (FiberCancelled unwinds it and is caught quietly at the fiber's top), and
// what the closing asked for, such as deleting the page, runs only once the
// last fiber and the last handler have left.

#include <functional>
#include <memory>

namespace platform {

struct LifetimeState;

class Lifetime {
public:
  Lifetime();
  // Whatever still works inside is unwound here: its owner goes now. A fiber
  // cannot destroy what it works inside (the program ends, as for a thread
  // that destroys itself).
  ~Lifetime();
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  // Marks it closed and wakes the fibers inside (the running fiber, when it is
  // inside, ends at its next Yield); `whenFree` runs once nothing is inside
  // any more, at once when nothing is. A second Close does nothing.
  // `whenFree` must not throw: it may run while a fiber unwinds.
  void Close(std::function<void()> whenFree = {});
  bool IsClosing() const;
  // Scopes entered and not yet left, on fibers and on the event loop.
  int Inside() const;
  // True while the running fiber works inside it.
  bool HasRunningFiberInside() const;

private:
  friend class CancellationScope;
  friend class CancellationShield;
  std::shared_ptr<LifetimeState> _state;
};

} // namespace platform
