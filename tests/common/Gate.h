#pragma once
// A gate that other threads wait at until it is opened; the wait gives up at
// the deadline, so that a test whose gate is never opened fails and ends.

#include <chrono>
#include <condition_variable>
#include <mutex>

class Gate {
public:
  static constexpr int kDeadlineMs = 60000;

  void Open() {
    const std::lock_guard lock(_lock);
    _open = true;
    _changed.notify_all();
  }
  // True when it was opened before the deadline.
  bool Pass() {
    std::unique_lock lock(_lock);
    ++_waiting;
    _changed.notify_all();
    return _changed.wait_for(lock, std::chrono::milliseconds(kDeadlineMs), [this] { return _open; });
  }
  bool Waiting() {
    const std::lock_guard lock(_lock);
    return _waiting > 0;
  }
  // Threads that came to the gate so far.
  int Arrived() {
    const std::lock_guard lock(_lock);
    return _waiting;
  }

private:
  std::mutex _lock;
  std::condition_variable _changed;
  bool _open = false;
  int _waiting = 0;
};
