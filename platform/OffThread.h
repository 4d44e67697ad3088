#pragma once
// Calls that may wait long for a device, made by a fiber: an open, a stat, a
// read or the last close of a file on a mounted volume waits for the volume,
// and a slow one (a driver in user space, a busy bus) takes tens of
// milliseconds for each. On a fiber such a call runs on a thread of its own
// while the fiber waits parked, so the event loop, and with it the window,
// goes on; anywhere else (a worker, a program without fibers) it is simply made.

#include "Cooperative.h"

#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace platform {

namespace detail {
// Runs `call` on a thread of its own and waits parked until it has returned. A
// fiber closed or killed meanwhile still waits for it before it unwinds, so
// `call` may use whatever lies on the fiber's stack.
void RunOffThread(const std::function<void()>& call);
} // namespace detail

// What `call` returns, or what it throws.
template <class F> std::invoke_result_t<F&> OffGuiThread(F&& call) {
  using Result = std::invoke_result_t<F&>;
  if (!InFiber()) return call();
  std::exception_ptr failure;
  if constexpr (std::is_void_v<Result>) {
    detail::RunOffThread([&] {
      try {
        call();
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<Result> result;
    detail::RunOffThread([&] {
      try {
        result.emplace(call());
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }
}

// Lets go of `held`, whose end may wait for a device (the last reference of a
// file on a slow volume closes it): on a fiber on a thread of its own, which
// nobody waits for, so that a device that hangs holds up nothing but that
// thread; anywhere else right here.
template <class T> void LetGo(T&& held) {
  std::decay_t<T> taken = std::forward<T>(held);
  if (!InFiber()) return;
  try {
    std::thread([gone = std::move(taken)]() mutable {
      const std::decay_t<T> last = std::move(gone);
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread it goes here, as anywhere else.
  }
}

} // namespace platform
