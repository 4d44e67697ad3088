#pragma once
// Fibers: cooperative tasks that run on the window's thread, driven by the Qt
// event loop. Only one piece of our code runs at a time, so nothing here needs a lock.
// A fiber gives way only at Yield (time-sliced), YieldToNextFiber, Sleep and
// Completion::Wait.

#include <atomic>
#include <cstdint>
#include <functional>

namespace platform {

namespace detail {
// Raised by the slice ticker once the running fiber has used up its time slice,
// lowered whenever a fiber starts one. A flag rather than a count of calls: the
// slice holds however much work lies between two yields, a pixel or a photo.
extern std::atomic<bool> gSliceUsedUp;
// While a switch-point hook is set, the flag stays raised and every Yield gives way.
extern std::atomic<bool> gEveryYieldSwitches;
void YieldSlow();
} // namespace detail

// The end of a loop pass: switches only when the running fiber's time slice is
// used up, so calling it once per pixel costs a few nanoseconds. No-op outside a
// fiber, and on any thread but the one the fibers run on.
inline void Yield() {
  if (!detail::gSliceUsedUp.load(std::memory_order_relaxed)) return;
  detail::YieldSlow();
}

// An explicit yield: always lets the event loop and the other fibers run once.
void YieldToNextFiber();

// Pauses the running fiber for `ms`; other fibers and the event loop go on.
// Outside a fiber it blocks for the duration.
void Sleep(int ms);

// True while a fiber (not the event loop itself) is running on this thread.
bool InFiber();

// Throws FiberCancelled when the running fiber was killed or works for a
// closed lifetime, without giving way: code that ended one piece of its work
// for a lifetime of its own learns whether the work around it goes on. Does
// nothing outside a fiber.
void ThrowIfCancelled();

// For tests: `hook` runs on the running fiber at each of its switch points
// (Yield, YieldToNextFiber, Sleep, a wait), before it gives way; while one is
// set, every Yield gives way. What the hook closes ends the fiber right there.
// An empty hook (the default) leaves the scheduler as it is.
void SetSwitchPointHook(std::function<void()> hook);

// Monotonic milliseconds.
std::int64_t Milliseconds();

// Polls `done` every `pollMs` until it holds or `timeoutMs` passes; true when it held.
// Inside a fiber it sleeps between polls, outside it runs the event loop.
template <class Pred> bool WaitUntil(Pred done, int timeoutMs, int pollMs = 10);

bool WaitUntilImpl(bool (*check)(void*), void* ctx, int timeoutMs, int pollMs);

template <class Pred> bool WaitUntil(Pred done, int timeoutMs, int pollMs) {
  return WaitUntilImpl([](void* c) { return (*static_cast<Pred*>(c))(); }, &done, timeoutMs, pollMs);
}

} // namespace platform
