#include "ProgramEndWaits.h"

#include "Cooperative.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// How often the end asks the works that say whether they go on.
constexpr std::int64_t kLookMs = 50;

// Never freed: a thread left behind may end its work while the program's statics go.
struct Works {
  std::mutex Lock;
  std::condition_variable Ended;
  std::map<const void*, std::shared_ptr<const ProgramEndWaits::GoesOn>> Living;
};

Works& TheWorks() {
  static auto* works = new Works;
  return *works;
}

// Asked off the lock: a work's answer may look at its disk.
bool AnyGoesOn(const std::vector<std::shared_ptr<const ProgramEndWaits::GoesOn>>& living,
               std::int64_t began) {
  return std::any_of(living.begin(), living.end(),
                     [&](const auto& goesOn) { return !goesOn || (*goesOn)(began); });
}

} // namespace

ProgramEndWaits::Work::Work() : Work(GoesOn()) {}

ProgramEndWaits::Work::Work(GoesOn goesOn) {
  if (goesOn) _goesOn = std::make_shared<const GoesOn>(std::move(goesOn));
  Works& works = TheWorks();
  const std::lock_guard lock(works.Lock);
  works.Living.emplace(this, _goesOn);
}

ProgramEndWaits::Work::~Work() {
  Works& works = TheWorks();
  {
    const std::lock_guard lock(works.Lock);
    works.Living.erase(this);
  }
  works.Ended.notify_all();
}

bool ProgramEndWaits::AwaitAll(int mostMs) {
  Works& works = TheWorks();
  const std::int64_t began = Milliseconds();
  std::unique_lock lock(works.Lock);
  for (;;) {
    if (works.Living.empty()) return true;
    std::vector<std::shared_ptr<const GoesOn>> living;
    for (const auto& [work, goesOn] : works.Living)
      living.push_back(goesOn);
    lock.unlock();
    const bool goesOn = AnyGoesOn(living, began);
    lock.lock();
    const std::int64_t left = mostMs - (Milliseconds() - began);
    if (!goesOn || left <= 0) return works.Living.empty();
    works.Ended.wait_for(lock, std::chrono::milliseconds(std::min(left, kLookMs)));
  }
}

int ProgramEndWaits::Pending() {
  Works& works = TheWorks();
  const std::lock_guard lock(works.Lock);
  return static_cast<int>(works.Living.size());
}

} // namespace platform
