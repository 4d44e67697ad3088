#pragma once
// One thread kept for the rest of the run, for the calls that must not be made
// on the window's thread (a device's open, stat or read) once the system
// refuses them a thread of their own (a process limit, a pids cgroup). It is
// started only then, the first time the system gives it, and serves its calls
// one after the other: a call stuck on a device that does not answer holds up
// the later ones, never the window.

#include <functional>

namespace platform {

class SpareThread {
public:
  // Its kind, for the tests' refusals (ThreadStart.h).
  static constexpr const char* kThread = "spare";

  // Hands `call` to the spare thread, started now where it is not running yet;
  // false when the system would not start it (`call` is then left untouched).
  // Any thread.
  static bool Run(std::function<void()>& call);
  // Whether it has been started (tests).
  static bool Started();
};

} // namespace platform
