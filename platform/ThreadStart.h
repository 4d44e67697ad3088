#pragma once
// Starting a thread where the system may refuse one: a process limit
// (RLIMIT_NPROC), a pids cgroup, or no memory for its stack. std::thread throws
// then, and a std::thread or a vector of them that unwinds while it holds a
// running thread ends the program; every thread of ours starts here instead,
// and its caller decides what to do without it (fewer threads, the calling
// thread, or a told end of its work).
//
// No Qt: the mobile-device library starts its event thread here as well.

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace detail {
// Whether a test has refused starts; read before anything else is looked at.
bool StartsRefused();
// Counts the start of `kind` and tells whether a test refuses it.
bool RefuseStart(const char* kind);
} // namespace detail

// `body` on a thread of its own, or a thread that is not joinable when the
// system would not start one; `body` is then destroyed on this thread. `kind`
// names the thread for the tests' refusals below.
template <class F> std::thread StartThread(const char* kind, F&& body) {
  if (detail::StartsRefused() && detail::RefuseStart(kind)) return {};
  try {
    return std::thread(std::forward<F>(body));
  } catch (const std::system_error&) {
    return {};
  }
}

// The same for a thread nobody waits for; false when it could not be started.
template <class F> bool StartDetachedThread(const char* kind, F&& body) {
  std::thread thread = StartThread(kind, std::forward<F>(body));
  if (!thread.joinable()) return false;
  thread.detach();
  return true;
}

// Up to `count` threads, each running a copy of `body`: as many as the system
// starts, the first refusal ends the starts.
template <class F> std::vector<std::thread> StartThreads(const char* kind, std::size_t count, const F& body) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  while (threads.size() < count) {
    std::thread thread = StartThread(kind, body);
    if (!thread.joinable()) break;
    threads.push_back(std::move(thread));
  }
  return threads;
}

// For tests, in this process: the starts of `Kind` (of every kind while it is
// null) are counted from 1 from the call on, and those from `First` on are
// refused, `Count` of them (0: every one from `First` on). Kinds are compared
// as texts.
struct RefusedThreadStarts {
  const char* Kind = nullptr;
  int First = 1;
  int Count = 1;
};
void RefuseThreadStarts(RefusedThreadStarts refused);
// Every start goes ahead again.
void AllowThreadStarts();
// The starts counted since RefuseThreadStarts, refused or not.
int ThreadStartsCounted();

} // namespace platform
