/*
 * Gives each Thread one fiber and maps the scheduler's fiber states onto the framework's five
 * thread states, of which only four are ever returned. Run hands the fiber to the scheduler, or
 * only remembers the request while the thread is ending. Kill marks the fiber cancelled and makes
 * it ready, so that it throws FiberCancelled at its switch point. RunBody and TakeRunAgain are
 * private and are reached through the Scheduler friend.
 */
#include "Thread.h"

#include "CancellationScope.h"
#include "Completion.h"
#include "Exceptions.h"
#include "FiberScheduler.h"
#include "Lifetime.h"

using platform::Fiber;
using platform::Scheduler;

Thread::Thread() : _fiber(std::make_unique<Fiber>(this)) {}

Thread::Thread(std::function<void()> body) : Thread() {
  OnRun = std::move(body);
}

Thread::Thread(platform::Lifetime& owner) : Thread() {
  _owner = &owner;
}

Thread::~Thread() {
  auto& s = Scheduler::Get();
  if (s.Current() == _fiber.get()) std::terminate(); // a running thread cannot destroy itself
  s.Unwind(_fiber.get());
  s.Forget(_fiber.get());
}

void Thread::Run() {
  if (_owner && _owner->IsClosing()) return;
  if (!IsRunning()) return Scheduler::Get().Start(_fiber.get(), StackSize);
  // A thread still winding down after its owner's scope was cancelled cannot start again yet, so
  // the request is kept for TakeRunAgain.
  if (Ending()) _runAgain = true;
}

bool Thread::Ending() const {
  const Fiber* fiber = _fiber.get();
  // A killed fiber does not count as ending, so a Run that comes during a Kill is dropped rather
  // than kept.
  return !fiber->Cancel && fiber->Innermost && fiber->Innermost->Cancelled();
}

bool Thread::TakeRunAgain() {
  // The flag is cleared whatever the answer, so one request gives at most one more run, and a kill
  // or a closing owner drops it.
  const bool again = _runAgain && !_fiber->Cancel && !(_owner && _owner->IsClosing());
  _runAgain = false;
  return again;
}

void Thread::Kill() {
  auto& s = Scheduler::Get();
  Fiber* fiber = _fiber.get();
  if (s.Current() == fiber) throw FiberCancelled{};
  if (fiber->State == Fiber::Status::Idle || fiber->State == Fiber::Status::Finished) return;
  fiber->Cancel = true;
  // A waiting fiber is first taken off what it waits on, so MakeReady can let it reach its switch
  // point without that wait still holding it.
  if (fiber->WaitingOn) {
    fiber->WaitingOn->Detach(fiber);
    fiber->WaitingOn = nullptr;
  }
  s.MakeReady(fiber);
}

Thread::State Thread::GetState() const {
  switch (_fiber->State) {
  case Fiber::Status::Idle:
  case Fiber::Status::Finished:
    return NotRunning;
  case Fiber::Status::Sleeping:
    return Sleeping;
  case Fiber::Status::Waiting:
    return Waiting;
  case Fiber::Status::Ready:
  case Fiber::Status::Running:
    return Running;
  }
  return NotRunning;
}

Thread* Thread::Current() {
  Fiber* fiber = Scheduler::Get().Current();
  return fiber ? fiber->Owner : nullptr;
}

void Thread::RunBody() {
  if (!_owner) return Event_Run();
  platform::CancellationScope inside(*_owner);
  Event_Run();
}

void Thread::Event_Run() {
  if (OnRun) OnRun();
}
