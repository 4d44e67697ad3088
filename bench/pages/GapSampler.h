#pragma once
// What the window's thread does while its event loop is late. At every beat
// the thread reads how long it has run and waited for a processor
// (schedstat), so each gap tells whether the thread worked, waited to run, or
// slept. A watchdog thread looks at the beats; once a beat is late it samples
// the thread every few milliseconds: its scheduler state, the kernel function
// it sleeps in, the system call it is in, and its own call stack, which a
// signal makes the thread write down itself (the delay until it does is told:
// a thread waiting for a processor writes it late).
// Benchmark-only: the signal interrupts what the thread waits for.

#include <QHash>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class GapSampler {
public:
  // On the thread to watch; samples once a beat is `lateMs` late, then every
  // `everyMs`; with `lateMs` 0 it takes no samples, and tells the times alone.
  GapSampler(int lateMs, int everyMs);
  ~GapSampler();
  GapSampler(const GapSampler&) = delete;
  GapSampler& operator=(const GapSampler&) = delete;

  // On the watched thread, as its event loop begins and at every beat of it.
  void Beat();
  // How the thread spent the gaps longer than `overMs` (20 ms at least), in
  // all, and the longest it ran within one gap.
  QString Summary(double overMs) const;
  // The gaps in which the thread ran longest, and the gaps longer than
  // `overMs`, each with what it spent and its samples.
  QString Describe(double overMs) const;

  static constexpr int kFrames = 48;
  static constexpr double kLongMs = 20;

private:
  struct Times {
    std::int64_t RunNs = 0;  // on a processor
    std::int64_t WaitNs = 0; // runnable, waiting for one
  };
  struct Sample {
    double AtMs = 0;       // since the gap began
    double StackAtMs = -1; // when the stack was written down; -1: not asked for, or never
    char State = '?';
    QString Wchan;
    QString Syscall;
    std::vector<void*> Stack;
  };
  struct Gap {
    std::int64_t Beat = 0; // the beat that ended it
    double EndMs = 0;
    double LengthMs = 0;
    Times Spent;
  };

  void Watch();
  Times ReadTimes() const;
  void Keep(const Gap& gap);
  Sample Take(double atMs, bool askStack);
  QString Describe(const Gap& gap) const;
  static QString Symbolize(const std::vector<void*>& stack);

  const int _lateMs;
  const int _everyMs;
  const int _tid;
  const std::int64_t _originNs;
  // Written by the watched thread only.
  std::int64_t _beatNs = 0;
  Times _beatTimes;
  // What the watchdog reads.
  std::atomic<std::int64_t> _beats{0};
  std::atomic<std::int64_t> _lastBeatNs{0};
  std::atomic<bool> _stop{false};
  mutable std::mutex _lock;
  std::vector<Gap> _long;                            // longer than kLongMs
  std::vector<Gap> _busiest;                         // the gaps in which the thread ran longest
  QHash<std::int64_t, std::vector<Sample>> _samples; // by the beat that ended their gap
  std::thread _watchdog;
};
