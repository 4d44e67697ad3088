#pragma once
// The window's thread and the calls kept off it. A thread here is a system
// thread; a fiber is a cooperative task that runs on the window's thread
// (Thread.h, Cooperative.h).
//
// Every thread starts under the one contract of ThreadStart.h: the system may
// refuse it, and the caller has a way on without it. Here that way is the
// spare thread, else the calling thread itself (NoOtherThread says so).
//
// The window answers only while its thread is free: a device's open, stat or
// read, and every call to a phone, is made elsewhere (OffWindowThread). The
// device layer's entry points say so in debug builds, where a call made on the
// window's thread ends the program at once, naming the call, instead of a
// window that freezes only with a device that hangs.
//
// Off the window's thread:
// Calls that may wait long for a device, made by a fiber: an open, a stat, a
// read or the last close of a file on a mounted volume waits for the volume,
// and a slow one (a driver in user space, a busy bus) takes tens of
// milliseconds for each, a hanging one forever. On a fiber such a call runs on
// another thread while the fiber waits parked, so the event loop, and with it
// the window, goes on; anywhere else (a worker, a program without fibers) it
// is simply made. A call to a known device goes to that device's own thread
// (DeviceLane), behind its earlier calls: a device that holds one call keeps
// one thread, however many calls the pages make meanwhile. Other calls, and
// work that keeps a processor busy for tens of milliseconds in one piece
// (encoding a megabyte), run on a thread of their own.
//
// The spare thread:
// One thread kept for the rest of the run, for the calls that must not be made
// on the window's thread (a device's open, stat or read) once the system
// refuses them a thread of their own (a process limit, a pids cgroup). It is
// started only then, the first time the system gives it, and serves its calls
// one after the other: a call stuck on a device that does not answer holds up
// the later ones, never the window.
//
// Wait notices:
// What a fiber tells while a call it made off the window's thread (OffWindowThread)
// gets no answer: a device that stops answering (a dying disk, a stalled USB
// bridge, a phone whose file service hangs) holds that call, never the window,
// and the page that waits says so, naming what does not answer: the device
// the photos come from, or the disk they are copied to (DestinationDisk).
// While a notice lives on a fiber, its `tell` runs on that fiber with what
// keeps a call waiting once one has waited kAfterMs, and again as that
// changes, with nothing once every call has answered after all. Notices nest:
// the innermost one of the fiber is told. Outside a fiber a notice hears nothing.

#include "CallsInFlight.h"
#include "Cooperative.h"
#include "ThreadStart.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

class Thread;

namespace platform {

class DeviceLane;

// On the window's thread while its event loop runs, or on a fiber (fibers run
// there). A program without a window (the headless exporter), and a test's
// own code outside the loop, are never there.
bool OnWindowThread();

// In debug builds, ends the program when called on the window's thread; `call`
// names the device call in the message. Nothing in release builds.
void RequireOffWindowThread(const char* call);

// While it lives, the calls of this thread are made here knowingly: the
// system would start no other thread for them (OffWindowThread's last resort).
class NoOtherThread {
public:
  NoOtherThread();
  ~NoOtherThread();
  NoOtherThread(const NoOtherThread&) = delete;
  NoOtherThread& operator=(const NoOtherThread&) = delete;

private:
  bool _outer;
};

class SpareThread {
public:
  // Its kind, for the tests' refusals (ThreadStart.h).
  static constexpr const char* kThread = "spare";

  // Hands `call` to the spare thread, started now where it is not running yet;
  // false when the system would not start it (`call` is then left untouched).
  // Any thread.
  static bool Run(std::function<void()>& call);
  // Whether it has been started (tests).
  static bool Started();
};

class WaitNotice {
public:
  // Longer than any healthy device takes for one open, stat or read, even a
  // slow one on a busy machine.
  static constexpr int kAfterMs = 2000;
  // What keeps a call waiting; a notice is told the set of them (0: nothing).
  enum Source : unsigned { Device = 1, Disk = 2 };

  explicit WaitNotice(std::function<void(unsigned waiting)> tell);
  ~WaitNotice();
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;

  // Tells the running fiber's innermost notice, when it has one, whether
  // `source` keeps a call waiting.
  static void TellRunningFiber(Source source, bool waiting);

private:
  std::function<void(unsigned)> _tell;
  Thread* _fiber;
  WaitNotice* _outer = nullptr;
  unsigned _waiting = 0;
};

// One wait of the running fiber for `source` (a call of its own, another's
// copy of a file it needs): the fiber's notice hears once the wait has lasted
// WaitNotice::kAfterMs, as it is looked at before each slice of it (Look),
// and again when it ends.
class NoticedWait {
public:
  explicit NoticedWait(WaitNotice::Source source) : _source(source), _since(Milliseconds()) {}
  ~NoticedWait();
  NoticedWait(const NoticedWait&) = delete;
  NoticedWait& operator=(const NoticedWait&) = delete;

  void Look();
  // What is left of kAfterMs, at most `most` (the length of the next slice).
  int SliceMs(int most) const;

private:
  WaitNotice::Source _source;
  std::int64_t _since;
  bool _told = false;
};

// The kinds of their threads, for the tests' refusals (ThreadStart.h).
inline constexpr const char* kOffThreadCall = "off-thread call";
inline constexpr const char* kLetGoThread = "let go";

namespace detail {
// Runs `call` on a thread of its own and waits parked until it has returned.
// A fiber closed or killed meanwhile leaves at once: the call goes on alone.
void RunOffThread(std::function<void()> call);
// The same on `lane`'s thread, behind the calls handed to it before; a fiber
// that leaves before the lane comes to its call leaves the call unmade.
void RunOnLane(DeviceLane& lane, std::function<void()> call);
// Starts `call` on a thread of its own, else on the spare thread; false, and
// `call` left untouched, when the system would start neither.
bool StartOffThread(const char* kind, std::function<void()>& call);
CallsInFlight& CallsOf(DeviceLane& lane);

// What `call` returns, or what it throws, made by `run` elsewhere.
template <class F, class Run> std::invoke_result_t<F&> MadeElsewhere(F call, const Run& run) {
  using Result = std::invoke_result_t<F&>;
  using Value = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
  struct Outcome {
    std::optional<Value> Returned;
    std::exception_ptr Thrown;
  };
  const auto outcome = std::make_shared<Outcome>();
  run([outcome, call = std::move(call)]() mutable {
    try {
      if constexpr (std::is_void_v<Result>) {
        call();
        outcome->Returned.emplace();
      } else {
        outcome->Returned.emplace(call());
      }
    } catch (...) {
      outcome->Thrown = std::current_exception();
    }
  });
  // Taken out before it is thrown: the other thread may free the outcome
  // last, and the error must end on the thread that caught it.
  if (outcome->Thrown) std::rethrow_exception(std::exchange(outcome->Thrown, nullptr));
  if constexpr (!std::is_void_v<Result>) return std::move(*outcome->Returned);
}
} // namespace detail

// What `call` returns, or what it throws. The call is taken by value and must
// own what it uses: a fiber that is closed while it waits leaves the call
// behind, and its stack with it.
template <class F> std::invoke_result_t<F&> OffWindowThread(F call) {
  if (!InFiber()) return call();
  return detail::MadeElsewhere(std::move(call),
                               [](std::function<void()> body) { detail::RunOffThread(std::move(body)); });
}

// The same for a call to the device of `lane`: on a fiber it is made on the
// device's own thread, behind its earlier calls, and anywhere else right here;
// either way it counts among the device's calls while it lasts.
template <class F> std::invoke_result_t<F&> OffWindowThread(DeviceLane& lane, F call) {
  if (!InFiber()) {
    const CallsInFlight::Scope counted(detail::CallsOf(lane));
    return call();
  }
  return detail::MadeElsewhere(std::move(call),
                               [&lane](std::function<void()> body) { detail::RunOnLane(lane, std::move(body)); });
}

// Starts `call` on a thread of its own, else on the spare thread, and returns
// at once: nobody waits for it. Where the system starts neither, `call` is
// made right here. Any thread.
void StartLeftBehind(const char* kind, std::function<void()> call);

// Lets go of `held`, whose end may wait for a device (the last reference of a
// file on a slow volume closes it): on a fiber on a thread of its own, which
// nobody waits for, so that a device that hangs holds up nothing but that
// thread; anywhere else right here.
template <class T> void LetGo(T&& held) {
  auto taken = std::make_shared<std::optional<std::decay_t<T>>>(std::forward<T>(held));
  if (!InFiber()) return;
  // Without a thread it goes here, as anywhere else.
  StartLeftBehind(kLetGoThread, [gone = std::move(taken)] { gone->reset(); });
}

} // namespace platform
