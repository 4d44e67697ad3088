/*
 * Runs calls on one detached thread, started by the first Run the system allows and then serving a
 * single queue: Run appends under the queue's lock, and the thread takes calls from the front and
 * runs them one at a time.
 */
#include "SpareThread.h"

#include "ThreadStart.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform {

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
    // The call runs after the lock is dropped, so other threads can still queue calls while it is
    // stuck.
    call();
  }
}

} // namespace

bool SpareThread::Run(std::function<void()>& call) {
  Queue& queue = TheQueue();
  std::unique_lock lock(queue.Lock);
  // A refused start leaves Started false, so the next Run tries again.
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

} // namespace platform
