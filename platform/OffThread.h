#pragma once
// Calls that may wait long for a device, made by a fiber: an open, a stat, a
// read or the last close of a file on a mounted volume waits for the volume,
// and a slow one (a driver in user space, a busy bus) takes tens of
// milliseconds for each, a hanging one forever. On a fiber such a call runs on
// a thread of its own while the fiber waits parked, so the event loop, and
// with it the window, goes on; anywhere else (a worker, a program without
// fibers) it is simply made. Work that keeps a processor busy for tens of
// milliseconds in one piece (encoding a megabyte) goes the same way.

#include "Cooperative.h"
#include "ThreadStart.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// The kinds of their threads, for the tests' refusals (ThreadStart.h).
inline constexpr const char* kOffThreadCall = "off-thread call";
inline constexpr const char* kLetGoThread = "let go";

namespace detail {
// Runs `call` on a thread of its own and waits parked until it has returned.
// A fiber closed or killed meanwhile leaves at once: the call goes on alone.
void RunOffThread(std::function<void()> call);
// Starts `call` on a thread of its own, else on the spare thread; false, and
// `call` left untouched, when the system would start neither.
bool StartOffThread(const char* kind, std::function<void()>& call);
// Runs `call` on a thread of its own and waits while `keepWaiting()` holds;
// false once given up. Where the system starts no thread, `call` runs here.
bool RunWhilePatient(std::function<void()> call, const std::function<bool()>& keepWaiting);
} // namespace detail

// What `call` returns, or what it throws. The call is taken by value and must
// own what it uses: a fiber that is closed while it waits leaves the call
// behind, and its stack with it.
template <class F> std::invoke_result_t<F&> OffGuiThread(F call) {
  using Result = std::invoke_result_t<F&>;
  if (!InFiber()) return call();
  using Value = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
  struct Outcome {
    std::optional<Value> Returned;
    std::exception_ptr Thrown;
  };
  const auto outcome = std::make_shared<Outcome>();
  detail::RunOffThread([outcome, call = std::move(call)]() mutable {
    try {
      if constexpr (std::is_void_v<Result>) {
        call();
        outcome->Returned.emplace();
      } else {
        outcome->Returned.emplace(call());
      }
    } catch (...) {
      outcome->Thrown = std::current_exception();
    }
  });
  if (outcome->Thrown) std::rethrow_exception(outcome->Thrown);
  if constexpr (!std::is_void_v<Result>) return std::move(*outcome->Returned);
}

// What `call` returns, or nothing once the caller gave up on it: the call runs
// on a thread of its own (else the spare thread), waited for while
// `keepWaiting()` holds, asked every few dozen milliseconds; a fiber waits
// parked, and its notice hears when the call takes long (WaitNotice). A call
// given up on goes on alone and its late answer is dropped: it must own what
// it uses. Where the system starts no thread, it is made right here. Any
// thread: a program without fibers waits for a disk that may hang this way too.
template <class F>
std::optional<std::invoke_result_t<F&>> CallWhilePatient(F call, const std::function<bool()>& keepWaiting) {
  using Result = std::invoke_result_t<F&>;
  static_assert(!std::is_void_v<Result>, "the call tells what it did");
  struct Outcome {
    std::optional<Result> Returned;
    std::exception_ptr Thrown;
  };
  const auto outcome = std::make_shared<Outcome>();
  const bool answered = detail::RunWhilePatient(
      [outcome, call = std::move(call)]() mutable {
        try {
          outcome->Returned.emplace(call());
        } catch (...) {
          outcome->Thrown = std::current_exception();
        }
      },
      keepWaiting);
  if (!answered) return std::nullopt;
  if (outcome->Thrown) std::rethrow_exception(outcome->Thrown);
  return std::move(outcome->Returned);
}

// Starts `call` on a thread of its own, else on the spare thread, and returns
// at once: nobody waits for it. Where the system starts neither, `call` is
// made right here. Any thread.
void StartLeftBehind(const char* kind, std::function<void()> call);

// Lets go of `held`, whose end may wait for a device (the last reference of a
// file on a slow volume closes it): on a fiber on a thread of its own, which
// nobody waits for, so that a device that hangs holds up nothing but that
// thread; anywhere else right here.
template <class T> void LetGo(T&& held) {
  auto taken = std::make_shared<std::optional<std::decay_t<T>>>(std::forward<T>(held));
  if (!InFiber()) return;
  // Without a thread it goes here, as anywhere else.
  StartLeftBehind(kLetGoThread, [gone = std::move(taken)] { gone->reset(); });
}

} // namespace platform
