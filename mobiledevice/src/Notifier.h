#pragma once
// Delivers device events to the subscriber's callback from one thread of the
// library, one at a time and in the order they happened, whatever thread the
// backend learned them on.

#include "SnapwickMobileDevice.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace smd {

class Notifier {
public:
  ~Notifier();
  // kExists when a subscription is already running, kNoThread when the system
  // would not start the thread that delivers the events.
  std::int32_t Start(SmdNotificationCallback callback);
  // Returns once the callback is no longer called; pending events are dropped.
  void Stop();
  void Post(std::uint32_t device, std::uint32_t message);

  // The kind of its thread, for the tests' refusals (ThreadStart.h).
  static constexpr const char* kThread = "device events";

private:
  void Run();

  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<SmdNotificationInfo> _queue;
  std::thread _thread;
  SmdNotificationCallback _callback = nullptr;
  bool _running = false;
};

} // namespace smd
