#include "FlushRate.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace {
// Answers kept at most: a fast disk answers thousands in a window, and a few
// hundred tell its rate as well.
constexpr std::size_t kAnswersKept = 512;
} // namespace

std::int64_t FlushRate::NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Flushes side by side share the disk's time: it counts once while any is under way.
void FlushRate::CountBusyTime(std::int64_t nowUs) {
  if (_underWay > 0) _busyUs += std::max<std::int64_t>(nowUs - _markUs, 0);
  _markUs = nowUs;
}

void FlushRate::Began(std::int64_t nowUs) {
  CountBusyTime(nowUs);
  ++_underWay;
}

void FlushRate::Ended(std::int64_t bytes, bool answered, std::int64_t nowUs) {
  CountBusyTime(nowUs);
  _underWay = std::max(_underWay - 1, 0);
  if (!answered) return;
  _answers.push_back({nowUs, _busyUs, bytes});
  _bytes += bytes;
  while (_answers.size() > 1 &&
         (_answers.size() > kAnswersKept || nowUs - _answers.front().AtUs > kWindowMs * 1000)) {
    _busyBeforeUs = _answers.front().BusyUs;
    _bytes -= _answers.front().Bytes;
    _answers.pop_front();
  }
}

std::int64_t FlushRate::Budget() const {
  if (_answers.empty()) return 0;
  // A disk that flushes in no measurable time (a RAM disk) is no bound.
  const std::int64_t busyUs = std::max<std::int64_t>(_answers.back().BusyUs - _busyBeforeUs, 1);
  const double budget = double(_bytes) * double(kPaceMs * 1000) / double(busyUs);
  return budget >= double(std::numeric_limits<std::int64_t>::max() / 2)
             ? std::numeric_limits<std::int64_t>::max() / 2
             : std::int64_t(budget);
}
