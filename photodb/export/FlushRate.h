#pragma once
// How fast the disk copied to flushes, as the copy goes: the bytes of the
// files whose flush it answered over the time it was busy with them (one or
// more flushes under way), in the last few seconds. What a copy writes and
// leaves for the disk to flush is bounded by what the disk has shown it
// flushes in kPaceMs (Budget), so that a flush waits seconds for those before
// it on a slow stick, never minutes, while a fast disk's budget is far beyond
// what a copy ever holds.
//
// Its owner's lock guards it. Times are in microseconds of one steady clock.

#include <cstdint>
#include <deque>

class FlushRate {
public:
  // The flushed bytes that may wait for the disk: what it flushes in this long.
  static constexpr std::int64_t kPaceMs = 3000;
  // The answers weighed: those of the last few seconds.
  static constexpr std::int64_t kWindowMs = 5000;

  // A file's flush began.
  void Began(std::int64_t nowUs);
  // A file's flush of `bytes` ended; `answered`: the disk answered it (with
  // success or an error), not a flush that was never asked.
  void Ended(std::int64_t bytes, bool answered, std::int64_t nowUs);
  // The bytes that may be written and not yet flushed: 0 until the disk has
  // answered a flush, the most a copy could want once it flushes
  // instantly.
  std::int64_t Budget() const;

  static std::int64_t NowUs();

private:
  struct Answer {
    std::int64_t AtUs;   // when it came
    std::int64_t BusyUs; // busy time counted up to it
    std::int64_t Bytes;
  };
  void CountBusyTime(std::int64_t nowUs);

  std::deque<Answer> _answers;
  std::int64_t _bytes = 0;        // of the answers kept
  std::int64_t _busyBeforeUs = 0; // busy time counted up to the first answer kept, without it
  std::int64_t _busyUs = 0;       // since the copy began
  std::int64_t _markUs = 0;       // when busy time was last counted
  int _underWay = 0;
};
