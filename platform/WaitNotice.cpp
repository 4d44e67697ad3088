#include "WaitNotice.h"

#include "Thread.h"

#include <unordered_map>

namespace platform {

namespace {
// The innermost notice of each fiber. Fibers run on the window's thread only,
// one at a time: no lock.
std::unordered_map<const Thread*, WaitNotice*>& Innermost() {
  static std::unordered_map<const Thread*, WaitNotice*> notices;
  return notices;
}
} // namespace

WaitNotice::WaitNotice(std::function<void(bool)> tell) : _tell(std::move(tell)), _fiber(Thread::Current()) {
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

void WaitNotice::TellRunningFiber(bool waiting) {
  const Thread* fiber = Thread::Current();
  if (!fiber) return;
  const auto found = Innermost().find(fiber);
  if (found != Innermost().end() && found->second->_tell) found->second->_tell(waiting);
}

} // namespace platform
