/*
 * Set wakes parked fibers through the scheduler and quits nested event loops. Wait either parks
 * the running fiber with a deadline or runs a nested QEventLoop with a timer. WaitUntilImpl polls
 * a predicate using the same two ways of waiting.
 */
#include "Completion.h"

#include "Cooperative.h"
#include "FiberScheduler.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace platform {

Completion::~Completion() {
  *_alive = false;
  auto& s = Scheduler::Get();
  for (void* p : std::vector<void*>(_fibers)) {
    auto* fiber = static_cast<Fiber*>(p);
    fiber->WaitingOn = nullptr;
    fiber->Woken = false;
    s.MakeReady(fiber);
  }
  for (QEventLoop* loop : _loops)
    loop->quit();
}

void Completion::Set() {
  if (_set) return;
  _set = true;
  auto& s = Scheduler::Get();
  for (void* p : std::vector<void*>(_fibers)) {
    auto* fiber = static_cast<Fiber*>(p);
    fiber->WaitingOn = nullptr;
    fiber->Woken = true;
    s.MakeReady(fiber);
  }
  _fibers.clear();
  for (QEventLoop* loop : _loops)
    loop->quit();
}

void Completion::Detach(void* fiber) {
  _fibers.erase(std::remove(_fibers.begin(), _fibers.end(), fiber), _fibers.end());
}

bool Completion::Wait(int timeoutMs) {
  if (_set) return true;
  auto& s = Scheduler::Get();
  if (Fiber* fiber = s.Current()) {
    s.AtSwitchPoint(fiber);
    fiber->State = Fiber::Status::Waiting;
    // A negative timeout counts as zero, so the wake time is never before now.
    fiber->WakeAt = Milliseconds() + std::max(timeoutMs, 0);
    fiber->Woken = false;
    fiber->WaitingOn = this;
    _fibers.push_back(fiber);
    s.SwitchOut(); // a kill detaches the fiber before it unwinds from here
    return fiber->Woken;
  }
  QEventLoop loop;
  auto alive = _alive;
  _loops.push_back(&loop);
  QTimer::singleShot(std::max(timeoutMs, 0), &loop, &QEventLoop::quit);
  loop.exec();
  // The Completion may have been destroyed while the loop ran. `alive`, a copy of the shared flag,
  // tells this before any member is touched.
  if (!*alive) return false;
  _loops.erase(std::remove(_loops.begin(), _loops.end(), &loop), _loops.end());
  return _set;
}

bool WaitUntilImpl(bool (*check)(void*), void* ctx, int timeoutMs, int pollMs) {
  const std::int64_t deadline = Milliseconds() + std::max(timeoutMs, 0);
  pollMs = std::max(pollMs, 1);
  for (;;) {
    if (check(ctx)) return true;
    if (Milliseconds() >= deadline) return false;
    if (InFiber()) {
      Sleep(pollMs);
    } else {
      QEventLoop loop;
      QTimer::singleShot(pollMs, &loop, &QEventLoop::quit);
      loop.exec();
    }
  }
}

} // namespace platform
