#include "WindowThread.h"

#include "Cooperative.h"
#include "DeviceLane.h"
#include "Thread.h"
#include "ThreadSignal.h"
#include "ThreadStart.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {
thread_local bool tNoOtherThread = false;
}

NoOtherThread::NoOtherThread() : _outer(tNoOtherThread) {
  tNoOtherThread = true;
}

NoOtherThread::~NoOtherThread() {
  tNoOtherThread = _outer;
}

bool OnWindowThread() {
  if (InFiber()) return true;
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread() && app->inherits("QGuiApplication") &&
         QThread::currentThread()->loopLevel() > 0;
}

void RequireOffWindowThread([[maybe_unused]] const char* call) {
#ifndef NDEBUG
  if (tNoOtherThread || !OnWindowThread()) return;
  std::fprintf(stderr, "Snapwick: %s was called on the window's thread, which must never wait for a device.\n",
               call);
  std::abort();
#endif
}

// The spare thread.

namespace {

// Made once and never destroyed: the thread may still wait on it while the
// program's statics go.
struct Queue {
  std::mutex Lock;
  std::condition_variable Arrived;
  std::deque<std::function<void()>> Calls;
  bool Started = false;
};

Queue& TheQueue() {
  static auto* queue = new Queue;
  return *queue;
}

void Serve(Queue& queue) {
  for (;;) {
    std::function<void()> call;
    {
      std::unique_lock lock(queue.Lock);
      queue.Arrived.wait(lock, [&] { return !queue.Calls.empty(); });
      call = std::move(queue.Calls.front());
      queue.Calls.pop_front();
    }
    call();
  }
}

} // namespace

bool SpareThread::Run(std::function<void()>& call) {
  Queue& queue = TheQueue();
  std::unique_lock lock(queue.Lock);
  if (!queue.Started) queue.Started = StartDetachedThread(kThread, [&queue] { Serve(queue); });
  if (!queue.Started) return false;
  queue.Calls.push_back(std::move(call));
  lock.unlock();
  queue.Arrived.notify_one();
  return true;
}

bool SpareThread::Started() {
  Queue& queue = TheQueue();
  const std::lock_guard lock(queue.Lock);
  return queue.Started;
}

// Wait notices.

namespace {
// The innermost notice of each fiber. Fibers run on the window's thread only,
// one at a time: no lock.
std::unordered_map<const Thread*, WaitNotice*>& Innermost() {
  static std::unordered_map<const Thread*, WaitNotice*> notices;
  return notices;
}
} // namespace

WaitNotice::WaitNotice(std::function<void(unsigned)> tell) : _tell(std::move(tell)), _fiber(Thread::Current()) {
  if (!_fiber) return;
  WaitNotice*& innermost = Innermost()[_fiber];
  _outer = innermost;
  innermost = this;
}

WaitNotice::~WaitNotice() {
  if (!_fiber) return;
  auto& notices = Innermost();
  if (_outer)
    notices[_fiber] = _outer;
  else
    notices.erase(_fiber);
}

void WaitNotice::TellRunningFiber(Source source, bool waiting) {
  const Thread* fiber = Thread::Current();
  if (!fiber) return;
  const auto found = Innermost().find(fiber);
  if (found == Innermost().end()) return;
  WaitNotice& notice = *found->second;
  const unsigned now = waiting ? notice._waiting | source : notice._waiting & ~unsigned(source);
  if (now == notice._waiting) return;
  notice._waiting = now;
  if (notice._tell) notice._tell(now);
}

NoticedWait::~NoticedWait() {
  if (_told) WaitNotice::TellRunningFiber(_source, false);
}

void NoticedWait::Look() {
  if (_told || Milliseconds() - _since < WaitNotice::kAfterMs) return;
  _told = true;
  WaitNotice::TellRunningFiber(_source, true);
}

int NoticedWait::SliceMs(int most) const {
  if (_told) return most;
  const std::int64_t left = WaitNotice::kAfterMs - (Milliseconds() - _since);
  return static_cast<int>(std::clamp<std::int64_t>(left, 1, most));
}

// Calls off the window's thread.

namespace {
// How long one parked wait lasts before the call is looked at again.
constexpr int kWaitMs = 1000;
// A process limit is often reached for a moment only, while other tasks of
// the user come and go: a refused call asks again this often, parked, before
// it is made on the fiber.
constexpr int kStartTries = 25;
constexpr int kStartPauseMs = 20;

// What the call's thread and its fiber share: the thread may outlive the wait.
struct Shared {
  ThreadSignal Returned;
  std::atomic<bool> Done{false};
  std::atomic<bool> Left{false}; // the fiber no longer waits
};

// `start` hands the call on; false when the system started no thread for it.
bool StartWhenTheSystemLets(const std::function<bool()>& start) {
  for (int tried = 1;; ++tried) {
    if (start()) return true;
    if (tried >= kStartTries) return false;
    Sleep(kStartPauseMs);
  }
}

// Parked until the call has returned; the fiber's notice hears when it takes long.
void AwaitAnswer(Shared& shared) {
  NoticedWait wait(WaitNotice::Device);
  while (!shared.Done.load(std::memory_order_acquire)) {
    shared.Returned.Wait(wait.SliceMs(kWaitMs));
    if (!shared.Done.load(std::memory_order_acquire)) wait.Look();
  }
}
} // namespace

namespace detail {

bool StartOffThread(const char* kind, std::function<void()>& call) {
  return StartDetachedThread(kind, call) || SpareThread::Run(call);
}

void RunOffThread(std::function<void()> call) {
  const auto shared = std::make_shared<Shared>();
  const auto task = std::make_shared<std::function<void()>>(std::move(call));
  std::function<void()> body = [shared, task] {
    (*task)();
    // What the call holds (a file it opened and nobody took) ends here too.
    *task = nullptr;
    shared->Done.store(true, std::memory_order_release);
    shared->Returned.Raise();
  };
  // Where the system starts no thread at all, the call is made here.
  if (!StartWhenTheSystemLets([&body] { return StartOffThread(kOffThreadCall, body); })) {
    const NoOtherThread here;
    (*task)();
    return;
  }
  // A fiber closed or killed meanwhile leaves here with FiberCancelled.
  AwaitAnswer(*shared);
}

// The device's thread may come to the call long after the fiber has gone
// (closed, or killed with its page): such a call is not made at all.
void RunOnLane(DeviceLane& lane, std::function<void()> call) {
  const auto shared = std::make_shared<Shared>();
  std::function<void()> body = lane.Counted([shared, call = std::move(call)]() mutable {
    if (!shared->Left.load(std::memory_order_acquire)) call();
    call = nullptr;
    shared->Done.store(true, std::memory_order_release);
    shared->Returned.Raise();
  });
  const auto handOn = [&] { return lane.Post(body, lane.shared_from_this()) || SpareThread::Run(body); };
  if (!StartWhenTheSystemLets(handOn)) {
    const NoOtherThread here;
    body();
    return;
  }
  struct Leaving {
    Shared& Of;
    ~Leaving() { Of.Left.store(true, std::memory_order_release); }
  } leaving{*shared};
  AwaitAnswer(*shared);
}

CallsInFlight& CallsOf(DeviceLane& lane) {
  return *lane.Calls();
}

} // namespace detail

void StartLeftBehind(const char* kind, std::function<void()> call) {
  if (detail::StartOffThread(kind, call)) return;
  const NoOtherThread here;
  call();
}

} // namespace platform
