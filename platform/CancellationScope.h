#pragma once
// Marks the code between its making and its end as work for a Lifetime, on
// whichever fiber runs it or on the event loop. While one is open its lifetime
// is not freed; once the lifetime is closed, every switch point of the fiber
// inside throws FiberCancelled, and so does entering a closed lifetime on a
// fiber. On the event loop it only holds the freeing back.

#include <memory>

namespace platform {

class Lifetime;
struct Fiber;
struct LifetimeState;

class CancellationScope {
public:
  explicit CancellationScope(Lifetime& lifetime);
  ~CancellationScope();
  CancellationScope(const CancellationScope&) = delete;
  CancellationScope& operator=(const CancellationScope&) = delete;

  // True when this scope or one around it on its fiber belongs to a closed lifetime.
  bool Cancelled() const;

private:
  friend class CancellationShield;
  std::shared_ptr<LifetimeState> _state;
  Fiber* _fiber;
  CancellationScope* _outer = nullptr;
};

// For its span, the running fiber's switch points no longer end it for
// `lifetime` (nor for scopes opened inside it): work that must end well even
// once that lifetime closed, such as a call to a disk that has a patience of
// its own, waits on. The lifetimes around `lifetime`'s scope still end it.
// Nothing changes where the running fiber does not work inside `lifetime`.
class CancellationShield {
public:
  explicit CancellationShield(const Lifetime& lifetime);
  ~CancellationShield();
  CancellationShield(const CancellationShield&) = delete;
  CancellationShield& operator=(const CancellationShield&) = delete;

private:
  Fiber* _fiber = nullptr;
  CancellationScope* _innermost = nullptr;
};

} // namespace platform
