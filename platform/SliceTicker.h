#pragma once
// Internal: the thread that ends the time slices of fibers. It sleeps until the
// running fiber's slice is over and then raises the flag that Yield reads; while
// no fiber runs it waits without waking up at all. Where the system would not
// start it, the flag stays raised and each Yield reads the clock instead: a
// slice still ends on time, and a Yield costs a clock read.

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
  // False when it runs without its thread: only the clock tells a slice's end.
  bool Raises() const { return _thread.joinable(); }
  // Lowers the flag for the ticker to raise again; it stays raised where every
  // Yield must look (a switch-point hook is set, or there is no ticker thread).
  void LowerFlag() const;

  // The kind of its thread, for the tests' refusals (ThreadStart.h).
  static constexpr const char* kThread = "slice ticker";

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
