#include "DeviceLane.h"

#include "Cooperative.h"
#include "EventLoopPost.h"
#include "UncaughtExceptions.h"
#include "WindowThread.h"

namespace platform {

DeviceLane::DeviceLane() : CallLane(kThread) {}

std::shared_ptr<CallsInFlight> DeviceLane::Calls() {
  return {shared_from_this(), &_calls};
}

std::function<void()> DeviceLane::Counted(std::function<void()> call) {
  return [calls = Calls(), call = std::move(call)]() mutable {
    const CallsInFlight::Scope counted(*calls);
    call();
    // What the call holds ends while it still counts: a close waits for the device too.
    call = nullptr;
  };
}

// What `call` lets out ends on the event loop, as an error of a fiber does:
// never on the lane's thread, which would end the program.
void DeviceLane::Hand(std::function<void()> call) {
  std::function<void()> task = Counted([call = std::move(call)] {
    try {
      call();
    } catch (...) {
      PostToEventLoop([error = std::current_exception()] { ReportUncaught(error); });
    }
  });
  if (Post(task, shared_from_this()) || SpareThread::Run(task)) return;
  const NoOtherThread here;
  task();
}

} // namespace platform
