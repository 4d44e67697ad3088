#pragma once
// Internal: the thread that ends the time slices of fibers. It sleeps until the
// running fiber's slice is over and then raises the flag that Yield reads; while
// no fiber runs it waits without waking up at all.

#include <atomic>
#include <cstdint>
#include <thread>

namespace platform {

class SliceTicker {
public:
  // The ticker of the process, started on first use.
  static SliceTicker& Get();
  ~SliceTicker();
  SliceTicker(const SliceTicker&) = delete;
  SliceTicker& operator=(const SliceTicker&) = delete;

  // A fiber starts a slice of `ms`: the flag goes down and rises when it is over.
  void StartSlice(int ms);
  // No fiber runs any more: nothing is raised until the next slice.
  void EndSlice();

private:
  SliceTicker();
  void Run();

  static constexpr std::int64_t kIdle = 0;
  static constexpr std::int64_t kRaised = -1;
  static constexpr std::int64_t kStop = -2;
  // The running slice's end in steady-clock nanoseconds, or one of the marks above.
  std::atomic<std::int64_t> _deadline{kIdle};
  std::thread _thread;
};

} // namespace platform
