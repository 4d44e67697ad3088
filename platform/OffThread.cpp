#include "OffThread.h"

#include "ThreadSignal.h"

#include <atomic>

namespace platform {

namespace {
// How long one parked wait lasts before the call is looked at again.
constexpr int kWaitMs = 1000;

// What the call's thread and its fiber share: the thread may outlive the wait.
struct Shared {
  ThreadSignal Returned;
  std::atomic<bool> Done{false};
};
} // namespace

namespace detail {

void RunOffThread(std::function<void()> call) {
  const auto shared = std::make_shared<Shared>();
  const auto task = std::make_shared<std::function<void()>>(std::move(call));
  const bool started = StartDetachedThread(kOffThreadCall, [shared, task] {
    (*task)();
    // What the call holds (a file it opened and nobody took) ends here too.
    *task = nullptr;
    shared->Done.store(true, std::memory_order_release);
    shared->Returned.Raise();
  });
  // Without a thread of its own the call is made here.
  if (!started) return (*task)();
  // A fiber closed or killed meanwhile leaves here with ThreadCancelled.
  while (!shared->Done.load(std::memory_order_acquire))
    shared->Returned.Wait(kWaitMs);
}

} // namespace detail

} // namespace platform
