#pragma once
// Where exceptions end that no handler of ours caught: every Qt entry point
// (slots, timers, event handlers) and the top of every fiber hand them here,
// and the application's handler runs for them on the event loop.

#include <exception>
#include <functional>

namespace platform {

using UncaughtHandler = std::function<void(std::exception_ptr)>;

// Installs the application's handler (the previous one is returned).
UncaughtHandler SetUncaughtExceptionHandler(UncaughtHandler handler);

// Hands an exception to the handler. Inside a fiber the handler is called later
// from the event loop; outside it is called at once. FiberCancelled, the end
// of work whose owner was closed, and QuitHasBegun, the end of a thread's
// work refused by the quit, are no errors and are dropped. Never throws.
void ReportUncaught(std::exception_ptr error) noexcept;

// Runs `f`, handing anything it throws to ReportUncaught. For Qt entry points.
template <class F> void Guard(F&& f) noexcept {
  try {
    f();
  } catch (...) {
    ReportUncaught(std::current_exception());
  }
}

} // namespace platform
