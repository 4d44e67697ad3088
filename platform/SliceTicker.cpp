#include "SliceTicker.h"

#include "Cooperative.h"
#include "ThreadStart.h"

#include <chrono>

namespace platform {

namespace detail {
std::atomic<bool> gSliceUsedUp{false};
std::atomic<bool> gEveryYieldSwitches{false};
} // namespace detail

namespace {

std::int64_t NowNs() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

SliceTicker& SliceTicker::Get() {
  static SliceTicker ticker;
  return ticker;
}

SliceTicker::SliceTicker() : _thread(StartThread(kThread, [this] { Run(); })) {}

SliceTicker::~SliceTicker() {
  if (!Raises()) return;
  _deadline.store(kStop);
  _deadline.notify_one();
  _thread.join();
}

void SliceTicker::LowerFlag() const {
  detail::gSliceUsedUp.store(detail::gEveryYieldSwitches.load(std::memory_order_relaxed) || !Raises(),
                             std::memory_order_relaxed);
}

void SliceTicker::StartSlice(int ms) {
  LowerFlag();
  const std::int64_t before = _deadline.exchange(NowNs() + std::int64_t{ms} * 1000000);
  // A ticker that is sleeping towards an earlier deadline finds the new one when
  // it wakes; only a waiting one needs the wake-up call.
  if (before == kIdle || before == kRaised) _deadline.notify_one();
}

void SliceTicker::EndSlice() {
  LowerFlag();
  _deadline.store(kIdle);
}

void SliceTicker::Run() {
  for (;;) {
    std::int64_t deadline = _deadline.load();
    if (deadline == kStop) return;
    if (deadline == kIdle || deadline == kRaised) {
      _deadline.wait(deadline);
      continue;
    }
    const std::int64_t now = NowNs();
    if (now < deadline) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(deadline - now));
      continue;
    }
    // Only the slice whose deadline this was: a fiber may have switched meanwhile.
    if (_deadline.compare_exchange_strong(deadline, kRaised))
      detail::gSliceUsedUp.store(true, std::memory_order_relaxed);
  }
}

} // namespace platform
