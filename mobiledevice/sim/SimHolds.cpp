#include "SimHolds.h"

namespace smd {

void SimHolds::Hold(std::uint32_t device, const std::string& path) {
  const std::lock_guard lock(_lock);
  _held[device].Path = path;
}

void SimHolds::Release(std::uint32_t device) {
  {
    const std::lock_guard lock(_lock);
    _held.erase(device);
  }
  _released.notify_all();
}

bool SimHolds::HeldAt(std::uint32_t device, const std::string& path) const {
  const auto found = _held.find(device);
  return found != _held.end() && path.compare(0, found->second.Path.size(), found->second.Path) == 0;
}

void SimHolds::Await(std::uint32_t device, const std::string& path) {
  std::unique_lock lock(_lock);
  if (!HeldAt(device, path)) return;
  ++_waiting[device];
  _released.wait(lock, [&] { return !HeldAt(device, path); });
  --_waiting[device];
}

std::int32_t SimHolds::Waiting(std::uint32_t device) {
  const std::lock_guard lock(_lock);
  const auto found = _waiting.find(device);
  return found == _waiting.end() ? 0 : found->second;
}

} // namespace smd
