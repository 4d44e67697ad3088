#include "ProgramEndWaits.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

namespace {
// Never freed: a thread left behind may end its work while the program's statics go.
struct Works {
  std::mutex Lock;
  std::condition_variable Ended;
  int Living = 0;
};

Works& TheWorks() {
  static auto* works = new Works;
  return *works;
}
} // namespace

ProgramEndWaits::Work::Work() {
  Works& works = TheWorks();
  const std::lock_guard lock(works.Lock);
  ++works.Living;
}

ProgramEndWaits::Work::~Work() {
  Works& works = TheWorks();
  {
    const std::lock_guard lock(works.Lock);
    --works.Living;
  }
  works.Ended.notify_all();
}

bool ProgramEndWaits::AwaitAll(int mostMs) {
  Works& works = TheWorks();
  std::unique_lock lock(works.Lock);
  return works.Ended.wait_for(lock, std::chrono::milliseconds(mostMs), [&] { return works.Living == 0; });
}

int ProgramEndWaits::Pending() {
  Works& works = TheWorks();
  const std::lock_guard lock(works.Lock);
  return works.Living;
}

} // namespace platform
