#include "SharedPoolThreads.h"

#include "XDisplay.h"

#include "ProcessorCores.h"
#include "QtThreadStartWatch.h"
#include "ThreadStart.h"

#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr const char* kHolderThread = "shared pool holder";

// Threads that hold tasks of the system, each until it is let go on its own.
class TaskHolders {
public:
  // As many of `wanted` as the system starts now; all run once this returns.
  explicit TaskHolders(int wanted) {
    _threads = StartThreads(kHolderThread, std::size_t(std::max(wanted, 0)), [this] { Hold(); });
    std::unique_lock lock(_lock);
    _changed.wait(lock, [this] { return _tasks.size() == _threads.size(); });
  }
  ~TaskHolders() {
    while (!_threads.empty())
      LetOneGo();
  }
  TaskHolders(const TaskHolders&) = delete;
  TaskHolders& operator=(const TaskHolders&) = delete;

  int Count() const { return static_cast<int>(_threads.size()); }

  // The last one held ends, and its task is the system's again when this
  // returns: a joined thread is counted until the kernel releases it.
  void LetOneGo() {
    const std::thread::id last = _threads.back().get_id();
    pid_t task = 0;
    {
      std::lock_guard lock(_lock);
      _letGo = last;
      task = _tasks.at(last);
    }
    _changed.notify_all();
    _threads.back().join();
    _threads.pop_back();
    const std::string path = "/proc/self/task/" + std::to_string(task);
    struct stat status {};
    while (::stat(path.c_str(), &status) == 0)
      std::this_thread::yield();
  }

private:
  void Hold() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(_lock);
    _tasks[self] = ::gettid();
    _changed.notify_all();
    _changed.wait(lock, [&] { return _letGo == self; });
  }

  std::mutex _lock;
  std::condition_variable _changed;
  std::map<std::thread::id, pid_t> _tasks; // of those that run
  std::vector<std::thread> _threads;
  std::thread::id _letGo;
};

// Tasks on the pool that each keep their thread until all have one.
class PoolArrivals {
public:
  void Arrive() {
    std::unique_lock lock(_lock);
    ++_arrived;
    _changed.notify_all();
    _changed.wait(lock, [this] { return _letGo; });
    ++_departed;
    _changed.notify_all();
  }
  // Waits until `tasks` have come, lets them go and waits until they have
  // left: nothing of this is touched on their threads once this returns.
  void GatherAndLetGo(int tasks) {
    std::unique_lock lock(_lock);
    _changed.wait(lock, [&] { return _arrived >= tasks; });
    _letGo = true;
    _changed.notify_all();
    _changed.wait(lock, [&] { return _departed >= tasks; });
  }

private:
  std::mutex _lock;
  std::condition_variable _changed;
  int _arrived = 0;
  int _departed = 0;
  bool _letGo = false;
};

// The pool's threads, from `holders` one by one; false when the system refused one all the same.
bool HandOver(QThreadPool& pool, TaskHolders& holders, int threads) {
  bool refused = false;
  PoolArrivals arrivals;
  int started = 0;
  {
    const QtThreadStartWatch watch([&refused] { refused = true; });
    while (started < threads && !refused) {
      holders.LetOneGo();
      // Each task keeps its thread until all have come: the next gets a new one.
      pool.start([&arrivals] { arrivals.Arrive(); });
      if (!refused) ++started;
    }
  }
  arrivals.GatherAndLetGo(started);
  return !refused;
}

} // namespace

int HoldSharedPoolThreads(ThreadBudget budget) {
  QThreadPool& pool = *QThreadPool::globalInstance();
  const int perCore = ProcessorCores();
  TaskHolders holders(budget.QtOwn + budget.Reserved + perCore);
  const int free = holders.Count() - budget.QtOwn;
  if (free < 1) return 0;
  // The first thread for the pool, then the reserved ones, then the rest for the pool.
  const int threads = 1 + std::clamp(free - 1 - budget.Reserved, 0, perCore - 1);
  pool.setExpiryTimeout(-1);
  pool.setMaxThreadCount(threads);
  if (!HandOver(pool, holders, threads)) return kHandOverRefused;
  // Not waitForDone(): it ends every thread of the pool.
  return threads;
}

int QtOwnThreads() {
  return ShowsOnXDisplay() ? 2 : 0;
}

} // namespace platform
