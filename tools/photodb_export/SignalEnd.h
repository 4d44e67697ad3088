#pragma once
// A termination signal that ends the run, told to the main thread: once the
// thread that took the signal has begun to end the run, the main thread says
// nothing more (no count line, no errors) and does not end the process
// itself; the signal ends it, once what the run left on the disk is tidied.
// What the main thread says is said whole or not at all.

#include <functional>
#include <mutex>

class SignalEnd {
public:
  // On the thread that took the signal: from now on the main thread is silent.
  void Begin();
  // On the main thread: makes `say` (a line, or the end of the process),
  // unless the signal ends the run; then it never returns.
  void Unless(const std::function<void()>& say);

private:
  std::mutex _lock;
  bool _begun = false;
};
