#pragma once
// Internal: the scheduler behind Thread, Yield, Sleep and Completion.

#include "Thread.h"

#include <boost/context/fiber.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace platform {

class CancellationScope;
class Completion;

struct Fiber {
  enum class Status { Idle, Ready, Running, Sleeping, Waiting, Finished };

  explicit Fiber(Thread* owner) : Owner(owner) {}

  Thread* Owner;
  boost::context::fiber Context; // the fiber while it is parked
  boost::context::fiber Caller;  // who resumed it, while it runs
  Status State = Status::Idle;
  std::int64_t WakeAt = 0;
  bool Cancel = false;
  bool Woken = false;
  Completion* WaitingOn = nullptr;
  // The innermost cancellation scope open on this fiber; each links to the one around it.
  CancellationScope* Innermost = nullptr;

  // Stack bounds for AddressSanitizer's fiber-switch annotations.
  void* StackBottom = nullptr;
  std::size_t StackSize = 0;
  const void* CallerBottom = nullptr;
  std::size_t CallerSize = 0;
  // ThreadSanitizer's fibers: this one's, and the one that resumed it.
  void* TsanFiber = nullptr;
  void* TsanCaller = nullptr;
};

// What a Lifetime and its scopes share; the scopes keep it past the lifetime.
struct LifetimeState {
  bool Closing = false;
  int Inside = 0;             // scopes open, on fibers and on the event loop
  std::vector<Fiber*> Fibers; // the fiber of each scope open on one
  std::function<void()> WhenFree;

  // Runs WhenFree once the lifetime is closed and nothing is inside.
  void FreeIfEmpty();
};

class Scheduler {
public:
  static Scheduler& Get();

  // The fiber running on the calling thread: none on any thread but the one
  // the fibers run on, such as one that does a device call for a parked fiber.
  Fiber* Current() const;

  void Start(Fiber* fiber, std::size_t stackSize);
  void MakeReady(Fiber* fiber);
  // Switches from the running fiber back to whoever resumed it. The caller has set
  // the fiber's new state. Throws FiberCancelled when the fiber was killed meanwhile.
  void SwitchOut();
  // Runs a parked fiber until it switches out or ends.
  void Resume(Fiber* fiber);
  // Kills a fiber and runs it until its stack has unwound.
  void Unwind(Fiber* fiber);
  // Makes a sleeping or waiting fiber ready at once, so that it sees why at its switch point.
  void Wake(Fiber* fiber);
  // At every switch point, before the fiber gives way: the test hook, then the
  // cancellation, which the fiber sees again when it is resumed.
  void AtSwitchPoint(Fiber* fiber);
  // Throws FiberCancelled when the fiber was killed or works for a closed
  // lifetime, unless an exception is already unwinding it.
  static void ThrowIfCancelled(Fiber* fiber);
  void Forget(Fiber* fiber);
  void ArmTimers();
  // True when the running fiber has had its time slice.
  bool SliceUsedUp() const;

  std::int64_t SliceStart = 0;
  static constexpr int SliceMs = 4;

private:
  static void RunBody(Fiber* fiber);
  void SchedulePass();
  void Pass();
  void WakeDue(std::int64_t now);
  void DetachFromWait(Fiber* fiber);
  void StartSlice();

  Fiber* _current = nullptr;
  std::deque<Fiber*> _ready;
  std::deque<Fiber*> _parked; // sleeping or waiting with a deadline
  bool _inPass = false;
  bool _inHook = false;
};

} // namespace platform
