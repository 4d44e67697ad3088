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

// How often a caller with a limit to its patience asks whether it still waits.
constexpr int kPatienceLookMs = 20;

// Parked until the call has returned, or (false) until `keepWaiting` says no
// more; the fiber's notice hears when it takes long.
bool AwaitAnswer(Shared& shared, const std::function<bool()>& keepWaiting = {}) {
  const std::int64_t since = Milliseconds();
  bool told = false;
  bool answered = true;
  while (!shared.Done.load(std::memory_order_acquire)) {
    if (keepWaiting && !keepWaiting()) {
      answered = false;
      break;
    }
    const std::int64_t left = WaitNotice::kAfterMs - (Milliseconds() - since);
    const int most = keepWaiting ? kPatienceLookMs : kWaitMs;
    shared.Returned.Wait(told ? most : static_cast<int>(std::clamp<std::int64_t>(left, 1, most)));
    if (!told && !shared.Done.load(std::memory_order_acquire) &&
        Milliseconds() - since >= WaitNotice::kAfterMs) {
      told = true;
      WaitNotice::TellRunningFiber(true);
    }
  }
  if (told) WaitNotice::TellRunningFiber(false);
  return answered;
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

bool RunWhilePatient(std::function<void()> call, const std::function<bool()>& keepWaiting) {
  const auto shared = std::make_shared<Shared>();
  const auto task = std::make_shared<std::function<void()>>(std::move(call));
  std::function<void()> body = [shared, task] {
    (*task)();
    *task = nullptr;
    shared->Done.store(true, std::memory_order_release);
    shared->Returned.Raise();
  };
  if (!StartOffThread(kOffThreadCall, body)) {
    const NoOtherThread here;
    (*task)();
    return true;
  }
  return AwaitAnswer(*shared, keepWaiting);
}

} // namespace detail

void StartLeftBehind(const char* kind, std::function<void()> call) {
  if (detail::StartOffThread(kind, call)) return;
  const NoOtherThread here;
  call();
}

} // namespace platform
