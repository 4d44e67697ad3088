/*
 * Post queues a call under Lock and starts the lane's one thread when none runs. Serve runs the
 * queued calls in order, watching while idle, and ends once neither a call nor watching is left.
 */
#include "CallLane.h"

#include "ThreadStart.h"

namespace platform {

CallLane::CallLane(const char* kind, std::chrono::milliseconds watchEvery)
    : _kind(kind), _watchEvery(watchEvery) {}

bool CallLane::Post(std::function<void()>& task, const std::shared_ptr<CallLane>& self) {
  {
    const std::lock_guard lock(Lock);
    // The thread's lambda keeps its own copy of `self`, so the lane lives as long as its thread.
    if (!_serving) _serving = StartDetachedThread(_kind, [self] { self->Serve(); });
    if (!_serving) return false;
    _tasks.push_back(std::move(task));
  }
  Queued.notify_one();
  return true;
}

void CallLane::Serve() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(Lock);
      while (_tasks.empty() && Watches())
        if (!Queued.wait_for(lock, _watchEvery, [this] { return !_tasks.empty() || !Watches(); })) Watch();
      // Cleared under Lock before the thread returns, so the next Post starts a new thread.
      if (_tasks.empty()) {
        _serving = false;
        return;
      }
      task = std::move(_tasks.front());
      _tasks.pop_front();
    }
    task();
    task = nullptr;
    Served();
  }
}

} // namespace platform
