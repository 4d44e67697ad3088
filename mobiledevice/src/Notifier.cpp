/*
 * Runs one delivery thread that takes posted events from a queue and calls the subscriber's
 * callback with the mutex released, so a callback may post or stop without deadlock. Start, Post
 * and Stop each check _running under the same mutex, and Stop clears the flag and the queue before
 * waking the thread.
 */
#include "Notifier.h"

#include "Status.h"

#include <ThreadStart.h>

namespace smd {

Notifier::~Notifier() {
  Stop();
}

std::int32_t Notifier::Start(SmdNotificationCallback callback) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_running) return kExists;
  // The new thread blocks on _mutex until Start returns, so it sees _running and _callback already
  // set.
  _thread = platform::StartThread(kThread, [this] { Run(); });
  if (!_thread.joinable()) return kNoThread;
  _running = true;
  _callback = callback;
  _queue.clear();
  return kOk;
}

void Notifier::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_running) return;
    _running = false;
    _queue.clear();
    // The thread is moved out so it is joined without the lock; Run needs the lock to see _running
    // is false.
    thread = std::move(_thread);
  }
  _wake.notify_all();
  if (!thread.joinable()) return;
  // A callback that unsubscribes cannot wait for its own thread.
  if (thread.get_id() == std::this_thread::get_id())
    thread.detach();
  else
    thread.join();
}

void Notifier::Post(std::uint32_t device, std::uint32_t message) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_running) return;
    _queue.push_back(SmdNotificationInfo{device, message});
  }
  _wake.notify_all();
}

void Notifier::Run() {
  std::unique_lock<std::mutex> lock(_mutex);
  for (;;) {
    _wake.wait(lock, [this] { return !_running || !_queue.empty(); });
    // Once stopped, queued events are left undelivered.
    if (!_running) return;
    SmdNotificationInfo info = _queue.front();
    _queue.pop_front();
    // The callback is copied under the lock and called outside it (113), so Stop from inside a
    // callback can take the mutex.
    SmdNotificationCallback callback = _callback;
    lock.unlock();
    if (callback) callback(&info);
    lock.lock();
  }
}

} // namespace smd
