#include "OffThread.h"

#include "ThreadSignal.h"

#include <atomic>

namespace platform {

namespace {
// How long one parked wait lasts before the call is looked at again.
constexpr int kWaitMs = 1000;
} // namespace

namespace detail {

void RunOffThread(const std::function<void()>& call) {
  ThreadSignal returned;
  std::atomic<bool> done{false};
  std::thread helper;
  try {
    helper = std::thread([&] {
      call();
      done.store(true, std::memory_order_release);
      returned.Raise();
    });
  } catch (const std::system_error&) {
    // Without a thread of its own the call is made here.
  }
  if (!helper.joinable()) return call();
  // Waits on whatever way the fiber leaves: the call uses its stack. A fiber
  // unwinding waits on too (it gives way without throwing again); once the
  // call is done, the join waits only for its thread to end.
  struct Joined {
    std::thread& Helper;
    ThreadSignal& Returned;
    const std::atomic<bool>& Done;
    ~Joined() {
      while (!Done.load(std::memory_order_acquire))
        Returned.Wait(kWaitMs);
      Helper.join();
    }
  } joined{helper, returned, done};
  while (!done.load(std::memory_order_acquire))
    returned.Wait(kWaitMs);
}

} // namespace detail

} // namespace platform
