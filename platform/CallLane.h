#pragma once
// One thread that makes the calls handed to it, one after the other: a call
// behind one that its device or disk holds waits behind it, so one that stops
// answering keeps that one thread, never a thread per call. The thread runs
// while a call waits, or while the lane watches (Watches), and ends once
// neither is left: it is started again with the next call, not once per call.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class CallLane {
public:
  // `kind` names its thread for the tests' refusals (ThreadStart.h); while it
  // watches, Watch is called every `watchEvery`.
  explicit CallLane(const char* kind, std::chrono::milliseconds watchEvery = std::chrono::milliseconds(100));
  virtual ~CallLane() = default;
  CallLane(const CallLane&) = delete;
  CallLane& operator=(const CallLane&) = delete;

  // False, and `task` left as it was, when the system starts no thread.
  bool Post(std::function<void()>& task, const std::shared_ptr<CallLane>& self);

  // Guards the calls waiting, and what a lane keeps of its own beside them.
  std::mutex Lock;
  // Told of a call handed over, and of a change of what Watches looks at.
  std::condition_variable Queued;

protected:
  // Under Lock, while no call waits: whether the thread stays, and calls
  // Watch (under Lock too) every `watchEvery` meanwhile.
  virtual bool Watches() const { return false; }
  virtual void Watch() {}
  // After each call, once what it held is gone too (off Lock).
  virtual void Served() {}

private:
  void Serve();

  const char* const _kind;
  const std::chrono::milliseconds _watchEvery;
  std::deque<std::function<void()>> _tasks;
  bool _serving = false; // its thread runs
};

} // namespace platform
