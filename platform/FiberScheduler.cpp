#include "FiberScheduler.h"

#include "CancellationScope.h"
#include "Completion.h"
#include "Cooperative.h"
#include "Exceptions.h"
#include "Sanitizers.h"
#include "SliceTicker.h"
#include "UncaughtExceptions.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <cassert>
#include <chrono>
#include <exception>
#include <limits>
#include <thread>

#ifdef SNAPWICK_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#ifdef SNAPWICK_TSAN
#include <sanitizer/tsan_interface.h>
#endif
#ifdef SNAPWICK_HAVE_VALGRIND
#include <valgrind/valgrind.h>
#endif

namespace platform {

namespace {

// Per thread: the fibers run on the window's thread only, and InFiber asked on any
// other thread is false.
thread_local bool gInFiber = false;

// Set by tests only; read on the window's thread.
std::function<void()> gSwitchPointHook;

// Right before a switch to the stack at `bottom`, whose fiber is `tsanFiber` for
// ThreadSanitizer. The switch synchronises: a fiber sees all that ran before it
// on this thread, as it does.
void StartSwitch(void** fakeStackSave, const void* bottom, std::size_t size, void* tsanFiber) {
#ifdef SNAPWICK_ASAN
  __sanitizer_start_switch_fiber(fakeStackSave, bottom, size);
#else
  (void)fakeStackSave, (void)bottom, (void)size;
#endif
#ifdef SNAPWICK_TSAN
  __tsan_switch_to_fiber(tsanFiber, 0);
#else
  (void)tsanFiber;
#endif
}

void FinishSwitch(void* fakeStackSave, const void** bottomOld, std::size_t* sizeOld) {
#ifdef SNAPWICK_ASAN
  __sanitizer_finish_switch_fiber(fakeStackSave, bottomOld, sizeOld);
#else
  (void)fakeStackSave, (void)bottomOld, (void)sizeOld;
#endif
}

void* CurrentTsanFiber() {
#ifdef SNAPWICK_TSAN
  return __tsan_get_current_fiber();
#else
  return nullptr;
#endif
}

void* CreateTsanFiber() {
#ifdef SNAPWICK_TSAN
  return __tsan_create_fiber(0);
#else
  return nullptr;
#endif
}

void DestroyTsanFiber(void*& tsanFiber) {
#ifdef SNAPWICK_TSAN
  if (tsanFiber) __tsan_destroy_fiber(tsanFiber);
#endif
  tsanFiber = nullptr;
}

// Guard-paged stacks, announced to Valgrind and remembered for ASan.
struct StackAllocator {
  Fiber* Owner;
  std::size_t Size;
  unsigned ValgrindId = 0;

  boost::context::stack_context allocate() {
    boost::context::protected_fixedsize_stack inner(Size);
    boost::context::stack_context sc = inner.allocate();
    Owner->StackBottom = static_cast<char*>(sc.sp) - sc.size;
    Owner->StackSize = sc.size;
#ifdef SNAPWICK_HAVE_VALGRIND
    ValgrindId = VALGRIND_STACK_REGISTER(Owner->StackBottom, sc.sp);
#endif
    return sc;
  }

  void deallocate(boost::context::stack_context& sc) noexcept {
#ifdef SNAPWICK_HAVE_VALGRIND
    VALGRIND_STACK_DEREGISTER(ValgrindId);
#endif
#ifdef SNAPWICK_ASAN
    // The redzones of frames that a fiber left behind stay in the shadow after
    // the unmap; memory mapped later at these addresses must not inherit them.
    __asan_unpoison_memory_region(static_cast<char*>(sc.sp) - sc.size, sc.size);
#endif
    boost::context::protected_fixedsize_stack(Size).deallocate(sc);
  }
};

// Timers live on a QObject of the running application, made on first use.
struct Driver {
  QPointer<QObject> Owner;
  QTimer* PassTimer = nullptr;
  QTimer* WakeTimer = nullptr;
};

Driver& TheDriver() {
  static Driver driver;
  return driver;
}

bool EnsureDriver() {
  Driver& d = TheDriver();
  if (d.Owner) return true;
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  d.Owner = new QObject(app);
  d.PassTimer = new QTimer(d.Owner);
  d.PassTimer->setSingleShot(true);
  d.PassTimer->setInterval(0);
  d.WakeTimer = new QTimer(d.Owner);
  d.WakeTimer->setSingleShot(true);
  d.WakeTimer->setTimerType(Qt::PreciseTimer);
  return true;
}

} // namespace

void Scheduler::RunBody(Fiber* fiber) {
  try {
    fiber->Owner->RunBody();
  } catch (const FiberCancelled&) {
  } catch (const boost::context::detail::forced_unwind&) {
    throw;
  } catch (...) {
    ReportUncaught(std::current_exception());
  }
}

Scheduler& Scheduler::Get() {
  static Scheduler scheduler;
  return scheduler;
}

Fiber* Scheduler::Current() const {
  return gInFiber ? _current : nullptr;
}

void Scheduler::Start(Fiber* fiber, std::size_t stackSize) {
  if (!EnsureDriver()) throw RuntimeException(QStringLiteral("Threads need a running application object"));
  fiber->Cancel = false;
  fiber->State = Fiber::Status::Idle;
  DestroyTsanFiber(fiber->TsanFiber);
  fiber->TsanFiber = CreateTsanFiber();
  fiber->Context = boost::context::fiber(
      std::allocator_arg, StackAllocator{fiber, stackSize}, [fiber](boost::context::fiber&& caller) {
        FinishSwitch(nullptr, &fiber->CallerBottom, &fiber->CallerSize);
        fiber->Caller = std::move(caller);
        while (!fiber->Cancel) {
          RunBody(fiber);
          if (!fiber->Owner->TakeRunAgain()) break;
        }
        fiber->State = Fiber::Status::Finished;
        StartSwitch(nullptr, fiber->CallerBottom, fiber->CallerSize, fiber->TsanCaller);
        return std::move(fiber->Caller);
      });
  MakeReady(fiber);
}

void Scheduler::MakeReady(Fiber* fiber) {
  if (fiber->State == Fiber::Status::Ready || fiber->State == Fiber::Status::Finished) return;
  _parked.erase(std::remove(_parked.begin(), _parked.end(), fiber), _parked.end());
  fiber->State = Fiber::Status::Ready;
  _ready.push_back(fiber);
  SchedulePass();
}

void Scheduler::SwitchOut() {
  Fiber* fiber = _current;
  assert(fiber && "switch point outside a fiber");
  assert(!std::current_exception() && "never yield, sleep or wait inside a catch block");
  if (fiber->State == Fiber::Status::Sleeping || fiber->State == Fiber::Status::Waiting) {
    _parked.push_back(fiber);
    ArmTimers();
  }
  void* fakeStack = nullptr;
  StartSwitch(&fakeStack, fiber->CallerBottom, fiber->CallerSize, fiber->TsanCaller);
  fiber->Caller = std::move(fiber->Caller).resume();
  FinishSwitch(fakeStack, &fiber->CallerBottom, &fiber->CallerSize);
  ThrowIfCancelled(fiber);
}

void Scheduler::ThrowIfCancelled(Fiber* fiber) {
  // A destructor that gives way while the fiber unwinds must be let finish.
  if (std::uncaught_exceptions() > 0) return;
  if (fiber->Cancel || (fiber->Innermost && fiber->Innermost->Cancelled())) throw FiberCancelled{};
}

void Scheduler::AtSwitchPoint(Fiber* fiber) {
  if (gSwitchPointHook && !_inHook) {
    _inHook = true;
    try {
      gSwitchPointHook();
    } catch (...) {
      _inHook = false;
      throw;
    }
    _inHook = false;
  }
  ThrowIfCancelled(fiber);
}

void Scheduler::Wake(Fiber* fiber) {
  if (fiber->State != Fiber::Status::Sleeping && fiber->State != Fiber::Status::Waiting) return;
  DetachFromWait(fiber);
  MakeReady(fiber);
}

void Scheduler::Resume(Fiber* fiber) {
  Fiber* previous = _current;
  _ready.erase(std::remove(_ready.begin(), _ready.end(), fiber), _ready.end());
  _parked.erase(std::remove(_parked.begin(), _parked.end(), fiber), _parked.end());
  _current = fiber;
  fiber->State = Fiber::Status::Running;
  gInFiber = true;
  StartSlice();
  void* fakeStack = nullptr;
  fiber->TsanCaller = CurrentTsanFiber();
  StartSwitch(&fakeStack, fiber->StackBottom, fiber->StackSize, fiber->TsanFiber);
  fiber->Context = std::move(fiber->Context).resume();
  FinishSwitch(fakeStack, nullptr, nullptr);
  if (fiber->State == Fiber::Status::Finished) DestroyTsanFiber(fiber->TsanFiber);
  _current = previous;
  gInFiber = previous != nullptr;
  if (previous)
    StartSlice();
  else
    SliceTicker::Get().EndSlice();
}

void Scheduler::StartSlice() {
  SliceStart = Milliseconds();
  SliceTicker::Get().StartSlice(SliceMs);
}

bool Scheduler::SliceUsedUp() const {
  return Milliseconds() - SliceStart >= SliceMs;
}

void Scheduler::DetachFromWait(Fiber* fiber) {
  if (fiber->WaitingOn) fiber->WaitingOn->Detach(fiber);
  fiber->WaitingOn = nullptr;
}

void Scheduler::Unwind(Fiber* fiber) {
  if (fiber->State == Fiber::Status::Idle || fiber->State == Fiber::Status::Finished) return;
  fiber->Cancel = true;
  DetachFromWait(fiber);
  // Each resume throws FiberCancelled at the switch point the fiber is parked at;
  // a destructor that switches again during the unwinding is resumed again.
  while (fiber->State != Fiber::Status::Finished)
    Resume(fiber);
  fiber->Context = {};
}

void Scheduler::Forget(Fiber* fiber) {
  _ready.erase(std::remove(_ready.begin(), _ready.end(), fiber), _ready.end());
  _parked.erase(std::remove(_parked.begin(), _parked.end(), fiber), _parked.end());
}

void Scheduler::SchedulePass() {
  if (!EnsureDriver()) return;
  Driver& d = TheDriver();
  if (!d.PassTimer->isActive()) {
    QObject::disconnect(d.PassTimer, nullptr, nullptr, nullptr);
    QObject::connect(d.PassTimer, &QTimer::timeout, d.Owner, [this] { Pass(); });
    d.PassTimer->start();
  }
}

void Scheduler::ArmTimers() {
  if (!EnsureDriver()) return;
  Driver& d = TheDriver();
  std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
  for (Fiber* f : _parked)
    earliest = std::min(earliest, f->WakeAt);
  if (earliest == std::numeric_limits<std::int64_t>::max()) {
    d.WakeTimer->stop();
    return;
  }
  const std::int64_t delay = std::clamp<std::int64_t>(earliest - Milliseconds(), 0, 24 * 3600 * 1000);
  QObject::disconnect(d.WakeTimer, nullptr, nullptr, nullptr);
  QObject::connect(d.WakeTimer, &QTimer::timeout, d.Owner, [this] {
    WakeDue(Milliseconds());
    ArmTimers();
  });
  d.WakeTimer->start(static_cast<int>(delay));
}

void Scheduler::WakeDue(std::int64_t now) {
  std::deque<Fiber*> due;
  for (Fiber* f : _parked)
    if (f->WakeAt <= now) due.push_back(f);
  for (Fiber* f : due) {
    DetachFromWait(f);
    MakeReady(f);
  }
}

void Scheduler::Pass() {
  // A pass runs only from the event loop itself, never from inside a fiber.
  if (_inPass || _current) return;
  _inPass = true;
  WakeDue(Milliseconds());
  std::size_t count = _ready.size();
  while (count-- > 0 && !_ready.empty()) {
    Fiber* fiber = _ready.front();
    _ready.pop_front();
    if (fiber->State != Fiber::Status::Ready) continue;
    Resume(fiber);
    if (fiber->State == Fiber::Status::Finished) fiber->Context = {};
  }
  _inPass = false;
  if (!_ready.empty()) SchedulePass();
  ArmTimers();
}

// ---- free functions of Cooperative.h ----

std::int64_t Milliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool InFiber() {
  return gInFiber;
}

void ThrowIfCancelled() {
  if (gInFiber) Scheduler::ThrowIfCancelled(Scheduler::Get().Current());
}

namespace detail {
// The flag is up: switch when this is a fiber whose slice is really over. A
// flag raised for a slice that had just ended, or seen by another thread, is
// not this fiber's.
void YieldSlow() {
  if (!gInFiber) return;
  Scheduler& s = Scheduler::Get();
  // A fiber whose work was closed ends at its next Yield, slice over or not.
  Scheduler::ThrowIfCancelled(s.Current());
  if (!gEveryYieldSwitches.load(std::memory_order_relaxed) && !s.SliceUsedUp()) {
    // Without a ticker to raise it again the flag stays up, and the clock decides.
    SliceTicker::Get().LowerFlag();
    return;
  }
  YieldToNextFiber();
}
} // namespace detail

void YieldToNextFiber() {
  Scheduler& s = Scheduler::Get();
  Fiber* fiber = s.Current();
  if (!fiber) return;
  s.AtSwitchPoint(fiber);
  fiber->State = Fiber::Status::Running; // MakeReady needs a non-ready state
  s.MakeReady(fiber);
  s.SwitchOut();
}

void Sleep(int ms) {
  Scheduler& s = Scheduler::Get();
  Fiber* fiber = s.Current();
  if (!fiber) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  s.AtSwitchPoint(fiber);
  fiber->State = Fiber::Status::Sleeping;
  fiber->WakeAt = Milliseconds() + std::max(ms, 0);
  s.SwitchOut();
}

void SetSwitchPointHook(std::function<void()> hook) {
  gSwitchPointHook = std::move(hook);
  const bool every = static_cast<bool>(gSwitchPointHook);
  detail::gEveryYieldSwitches.store(every, std::memory_order_relaxed);
  SliceTicker::Get().LowerFlag();
}

} // namespace platform
