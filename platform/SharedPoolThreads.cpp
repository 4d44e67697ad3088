#include "SharedPoolThreads.h"

#include "ThreadStart.h"

#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr const char* kProbeThread = "shared pool probe";

// Threads that wait together until all that are wanted run (or the system
// refused one), and are let go at once.
class Gathering {
public:
  // On each thread: counts it in and waits to be let go.
  void Arrive() {
    std::unique_lock lock(_lock);
    ++_arrived;
    _changed.notify_all();
    _changed.wait(lock, [this] { return _letGo; });
  }
  void WaitFor(int threads) {
    std::unique_lock lock(_lock);
    _changed.wait(lock, [&] { return _arrived >= threads; });
  }
  void LetGo() {
    std::lock_guard lock(_lock);
    _letGo = true;
    _changed.notify_all();
  }

private:
  std::mutex _lock;
  std::condition_variable _changed;
  int _arrived = 0;
  bool _letGo = false;
};

// How many of `wanted` threads the system starts side by side now. Qt's pool
// cannot be asked: a thread it could not start leaves its work undone and its
// place taken. The probes are gone, and out of the count the system keeps,
// when this returns: a joined thread is counted until the kernel releases it.
int ThreadsTheSystemStarts(int wanted) {
  Gathering gathering;
  std::vector<pid_t> tasks(static_cast<std::size_t>(wanted), 0);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> probes = StartThreads(kProbeThread, tasks.size(), [&] {
    tasks[next.fetch_add(1)] = ::gettid();
    gathering.Arrive();
  });
  const int started = static_cast<int>(probes.size());
  gathering.WaitFor(started);
  gathering.LetGo();
  for (std::thread& probe : probes)
    probe.join();
  for (int i = 0; i < started; ++i) {
    const std::string task = "/proc/self/task/" + std::to_string(tasks[std::size_t(i)]);
    struct stat status {};
    while (::stat(task.c_str(), &status) == 0)
      std::this_thread::yield();
  }
  return started;
}

} // namespace

int HoldSharedPoolThreads() {
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = ThreadsTheSystemStarts(pool->maxThreadCount());
  if (threads == 0) return 0;
  pool->setExpiryTimeout(-1);
  pool->setMaxThreadCount(threads);
  // Each task waits until all run, so each is given a thread of its own.
  Gathering gathering;
  for (int i = 0; i < threads; ++i)
    pool->start([&gathering] { gathering.Arrive(); });
  gathering.WaitFor(threads);
  gathering.LetGo();
  pool->waitForDone();
  return threads;
}

} // namespace platform
