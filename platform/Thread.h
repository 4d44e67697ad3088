#pragma once
// A framework "Thread" is a fiber on the window's thread, not a system thread. Subclass and override Event_Run,
// or set OnRun. A thread ends by returning from Run or by Kill, which unwinds its
// stack from the switch point it is parked at (destructors run). A thread made
// for an owner (a page) runs inside the owner's Lifetime: closing the owner ends it.

#include <functional>
#include <memory>

namespace platform {
struct Fiber;
class Lifetime;
class Scheduler;
} // namespace platform

// Thrown at a switch point of a killed fiber. Not a std::exception, so that
// handlers of ordinary failures do not swallow it.
struct FiberCancelled {};

class Thread {
public:
  enum State { Running = 0, Waiting = 1, Suspended = 2, Sleeping = 3, NotRunning = 4 };

  Thread();
  explicit Thread(std::function<void()> body);
  // The owner outlives the thread (a page and a thread among its members).
  explicit Thread(platform::Lifetime& owner);
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // A thread still running is killed and unwound before its object goes.
  virtual ~Thread();

  // Starts the fiber; it runs on the next pass of the event loop. Does nothing
  // while the thread is already running, or once its owner is closed; a thread
  // that is only ending because what it worked for was closed runs again once it
  // has ended, so that a click that comes meanwhile is not lost.
  void Run();
  // Ends the thread at its next switch point (at once when it kills itself).
  void Kill();
  State GetState() const;
  bool IsRunning() const { return GetState() != NotRunning; }

  int Priority = 5;
  std::size_t StackSize = 1024 * 1024;
  std::function<void()> OnRun;

  // The thread whose fiber is running now, or null on the event loop.
  static Thread* Current();

protected:
  virtual void Event_Run();

private:
  friend class platform::Scheduler;
  void RunBody();
  bool Ending() const;
  // Once after it has ended: asked for while it was ending.
  bool TakeRunAgain();
  std::unique_ptr<platform::Fiber> _fiber;
  bool _runAgain = false;
  platform::Lifetime* _owner = nullptr;
};
