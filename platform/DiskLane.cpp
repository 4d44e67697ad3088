#include "DiskLane.h"

#include "Cooperative.h"
#include "DestinationDisk.h"
#include "ProgramEndWaits.h"
#include "WindowThread.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace platform {

namespace {

// How often the idle thread looks at the calls that the copies' own threads make.
constexpr auto kWatch = std::chrono::milliseconds(100);

struct Lanes {
  std::mutex Lock;
  std::map<QString, std::shared_ptr<DiskLane>> ByFolder;
  static Lanes& Get() {
    static auto* lanes = new Lanes;
    return *lanes;
  }
};

} // namespace

std::shared_ptr<DiskLane> DiskLane::Of(const QString& folder) {
  Lanes& lanes = Lanes::Get();
  const std::lock_guard held(lanes.Lock);
  std::shared_ptr<DiskLane>& found = lanes.ByFolder[folder];
  if (!found) found.reset(new DiskLane(folder));
  return found;
}

std::vector<std::shared_ptr<DiskLane>> DiskLane::All() {
  Lanes& lanes = Lanes::Get();
  const std::lock_guard held(lanes.Lock);
  std::vector<std::shared_ptr<DiskLane>> all;
  for (const auto& [folder, lane] : lanes.ByFolder)
    all.push_back(lane);
  return all;
}

DiskLane::DiskLane(QString folder) : CallLane(DestinationDisk::kThread, kWatch), _folder(std::move(folder)) {}

void DiskLane::Join(DestinationDisk* copy) {
  const std::lock_guard lock(Lock);
  _copies.push_back(copy);
}

void DiskLane::Leave(DestinationDisk* copy) {
  {
    const std::lock_guard lock(Lock);
    _copies.erase(std::find(_copies.begin(), _copies.end(), copy));
  }
  Queued.notify_all();
}

void DiskLane::Watch() {
  for (DestinationDisk* copy : _copies)
    copy->Answers();
}

void DiskLane::LearnDevice() {
  int unknown = 0;
  if (!_learnt.compare_exchange_strong(unknown, 1, std::memory_order_acq_rel)) return;
  _device = BlockDeviceActivity::Of(_folder);
  _learnt.store(2, std::memory_order_release);
}

std::optional<std::int64_t> DiskLane::QuietSince(std::int64_t now) {
  std::optional<std::int64_t> since = _calls.QuietSince();
  if (since && now - *since >= kLookAtSectorsMs && _learnt.load(std::memory_order_acquire) == 2 &&
      _device.IsValid())
    MarkSectors(now, *since, since);
  return since;
}

// A count read before the calls went quiet tells nothing of the quiet: it
// only starts the comparison. Whoever looks first reads; the others go on.
void DiskLane::MarkSectors(std::int64_t now, std::int64_t quiet, std::optional<std::int64_t>& since) {
  const std::unique_lock lock(_sectorsLock, std::try_to_lock);
  if (!lock.owns_lock() || now - _sectorsReadAt < kLookAtSectorsMs) return;
  const std::optional<std::uint64_t> sectors = _device.WrittenSectors();
  if (!sectors) return;
  const bool moved = _sectorsReadAt >= quiet && *sectors != _sectors;
  _sectorsReadAt = now;
  _sectors = *sectors;
  if (!moved) return;
  _calls.SignOfWork(now);
  since = now;
}

// A program that ends waits for it while the disk shows a sign of work every
// kAfterStopMs, counted from the start of that wait at the earliest.
void DiskLane::CleanUpOnceBack(std::function<void()> cleanUp) {
  auto goesOn = [self = shared_from_this()](std::int64_t waitBegan) {
    const std::int64_t now = Milliseconds();
    const std::optional<std::int64_t> quiet = self->QuietSince(now);
    return !quiet || now - std::max(*quiet, waitBegan) < DestinationDisk::kAfterStopMs;
  };
  {
    const std::lock_guard lock(Lock);
    _cleanUps.push_back([work = std::make_shared<ProgramEndWaits::Work>(std::move(goesOn)),
                         cleanUp = std::move(cleanUp)] { cleanUp(); });
    _cleanUpsWaiting = true;
  }
  CallEnded();
}

// Made as a call that changes the disk: a program that ends waits for it as
// for a file put in place. Where the system starts no thread for it, it
// waits for the next call to end.
void DiskLane::CallEnded() {
  if (!_cleanUpsWaiting.load(std::memory_order_acquire)) return;
  auto cleanUps = std::make_shared<std::vector<std::function<void()>>>();
  {
    const std::lock_guard lock(Lock);
    if (_cleanUps.empty() || _calls.Any()) return;
    cleanUps->swap(_cleanUps);
    _cleanUpsWaiting = false;
  }
  std::function<void()> task = [self = shared_from_this(), cleanUps] {
    const CallsInFlight::Scope inCall(self->_calls, true);
    for (const auto& cleanUp : *cleanUps)
      cleanUp();
    cleanUps->clear();
  };
  if (Post(task) || SpareThread::Run(task)) return;
  const std::lock_guard lock(Lock);
  for (auto& cleanUp : *cleanUps)
    _cleanUps.push_back(std::move(cleanUp));
  _cleanUpsWaiting = true;
}

} // namespace platform
