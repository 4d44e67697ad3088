#include "OffThread.h"

#include "SpareThread.h"
#include "ThreadSignal.h"
#include "WaitNotice.h"
#include "WindowThread.h"

#include <algorithm>
#include <atomic>

namespace platform {

namespace {
// How long one parked wait lasts before the call is looked at again.
constexpr int kWaitMs = 1000;
// A process limit is often reached for a moment only, while other tasks of
// the user come and go: a refused call asks again this often, parked, before
// it is made on the fiber.
constexpr int kStartTries = 25;
constexpr int kStartPauseMs = 20;

// What the call's thread and its fiber share: the thread may outlive the wait.
struct Shared {
  ThreadSignal Returned;
  std::atomic<bool> Done{false};
};

bool StartWhenTheSystemLets(std::function<void()>& body) {
  for (int tried = 1;; ++tried) {
    if (detail::StartOffThread(kOffThreadCall, body)) return true;
    if (tried >= kStartTries) return false;
    Sleep(kStartPauseMs);
  }
}

// Parked until the call has returned; the fiber's notice hears when it takes long.
void AwaitAnswer(Shared& shared) {
  const std::int64_t since = Milliseconds();
  bool told = false;
  while (!shared.Done.load(std::memory_order_acquire)) {
    const std::int64_t left = WaitNotice::kAfterMs - (Milliseconds() - since);
    shared.Returned.Wait(told ? kWaitMs : static_cast<int>(std::clamp<std::int64_t>(left, 1, kWaitMs)));
    if (!told && !shared.Done.load(std::memory_order_acquire) &&
        Milliseconds() - since >= WaitNotice::kAfterMs) {
      told = true;
      WaitNotice::TellRunningFiber(true);
    }
  }
  if (told) WaitNotice::TellRunningFiber(false);
}
} // namespace

namespace detail {

bool StartOffThread(const char* kind, std::function<void()>& call) {
  return StartDetachedThread(kind, call) || SpareThread::Run(call);
}

void RunOffThread(std::function<void()> call) {
  const auto shared = std::make_shared<Shared>();
  const auto task = std::make_shared<std::function<void()>>(std::move(call));
  std::function<void()> body = [shared, task] {
    (*task)();
    // What the call holds (a file it opened and nobody took) ends here too.
    *task = nullptr;
    shared->Done.store(true, std::memory_order_release);
    shared->Returned.Raise();
  };
  // Where the system starts no thread at all, the call is made here.
  if (!StartWhenTheSystemLets(body)) {
    const NoOtherThread here;
    return (*task)();
  }
  // A fiber closed or killed meanwhile leaves here with ThreadCancelled.
  AwaitAnswer(*shared);
}

} // namespace detail

void StartLeftBehind(const char* kind, std::function<void()> call) {
  if (detail::StartOffThread(kind, call)) return;
  const NoOtherThread here;
  call();
}

} // namespace platform
