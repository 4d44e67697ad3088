#include "ThreadSignal.h"

#include "Completion.h"
#include "Cooperative.h"
#include "EventLoopPost.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

// Shared with the wake-ups posted to the event loop, which may run after the
// signal is gone.
struct ThreadSignal::Shared {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Raised = false;
  Completion* Parked = nullptr; // the waiting fiber's completion; event loop only
  bool WakePosted = false;

  // On the event loop, where fibers are woken.
  void WakeFiber() {
    Completion* parked = nullptr;
    {
      std::lock_guard lock(Lock);
      WakePosted = false;
      parked = Parked;
    }
    if (parked) parked->Set();
  }

  bool Take() {
    const bool raised = Raised;
    Raised = false;
    return raised;
  }
};

ThreadSignal::ThreadSignal() : _shared(std::make_shared<Shared>()) {}

ThreadSignal::~ThreadSignal() = default;

void ThreadSignal::Raise() {
  bool post = false;
  {
    std::lock_guard lock(_shared->Lock);
    _shared->Raised = true;
    post = _shared->Parked && !_shared->WakePosted;
    _shared->WakePosted = _shared->WakePosted || post;
  }
  _shared->Changed.notify_all();
  if (post) PostToEventLoop([shared = _shared] { shared->WakeFiber(); });
}

bool ThreadSignal::Wait(int timeoutMs) {
  return InFiber() ? WaitParked(timeoutMs) : WaitBlocking(timeoutMs);
}

bool ThreadSignal::WaitParked(int timeoutMs) {
  Completion woken;
  {
    std::lock_guard lock(_shared->Lock);
    if (_shared->Take()) return true;
    _shared->Parked = &woken;
  }
  // Also when the fiber is killed while it waits.
  struct Unpark {
    Shared& shared;
    ~Unpark() {
      std::lock_guard lock(shared.Lock);
      shared.Parked = nullptr;
    }
  } unpark{*_shared};
  woken.Wait(timeoutMs);
  std::lock_guard lock(_shared->Lock);
  return _shared->Take();
}

bool ThreadSignal::WaitBlocking(int timeoutMs) {
  std::unique_lock lock(_shared->Lock);
  _shared->Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return _shared->Raised; });
  return _shared->Take();
}

} // namespace platform
