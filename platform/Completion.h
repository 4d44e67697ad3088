#pragma once
// A one-shot event that a fiber (or the event loop) can wait for with a deadline,
// e.g. the answer of a synchronous server call.

#include <memory>
#include <vector>

class QEventLoop;

namespace platform {

class Completion {
public:
  Completion() = default;
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;
  ~Completion();

  // Marks the event as happened and wakes every waiter. Further calls do nothing.
  void Set();
  bool IsSet() const { return _set; }

  // Returns true when the event happened, false when `timeoutMs` passed first.
  // Inside a fiber the fiber parks and everything else goes on; outside a fiber
  // a nested event loop runs until then.
  bool Wait(int timeoutMs);

  // Internal: forgets a parked fiber that is being woken or killed.
  void Detach(void* fiber);

private:
  bool _set = false;
  std::vector<void*> _fibers;       // parked fibers
  std::vector<QEventLoop*> _loops;  // nested loops of waits outside a fiber
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace platform
