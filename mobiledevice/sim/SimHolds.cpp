/*
 * Keeps at most one hold per device, a path prefix and a call name, under one mutex. Calls block
 * on a condition variable until Release erases the device's entry. AwaitWhile counts each blocked
 * call per device, so a test can see through Waiting that a call has reached its hold.
 */
#include "SimHolds.h"

namespace smd {

void SimHolds::Hold(std::uint32_t device, const std::string& path) {
  const std::lock_guard lock(_lock);
  // Setting a path keeps any call hold of the same device, and HoldCall keeps any path hold.
  _held[device].Path = path;
}

void SimHolds::HoldCall(std::uint32_t device, const std::string& call) {
  const std::lock_guard lock(_lock);
  _held[device].Call = call;
}

void SimHolds::Release(std::uint32_t device) {
  {
    const std::lock_guard lock(_lock);
    _held.erase(device);
  }
  // Notified after unlocking; each waiter tests its own device again, so waiters of other devices
  // go back to waiting.
  _released.notify_all();
}

void SimHolds::AwaitWhile(std::uint32_t device, const std::function<bool(const Held&)>& held) {
  std::unique_lock lock(_lock);
  const auto holds = [&] {
    const auto found = _held.find(device);
    return found != _held.end() && held(found->second);
  };
  // A call that is not held returns at once without being counted.
  if (!holds()) return;
  ++_waiting[device];
  _released.wait(lock, [&] { return !holds(); });
  --_waiting[device];
}

void SimHolds::Await(std::uint32_t device, const std::string& path) {
  AwaitWhile(device, [&](const Held& held) {
    // A plain string prefix: a hold on "/DCIM" also stops "/DCIM2/x".
    return held.Path && path.compare(0, held.Path->size(), *held.Path) == 0;
  });
}

void SimHolds::AwaitCall(std::uint32_t device, const std::string& call) {
  AwaitWhile(device, [&](const Held& held) { return held.Call == call; });
}

std::int32_t SimHolds::Waiting(std::uint32_t device) {
  const std::lock_guard lock(_lock);
  const auto found = _waiting.find(device);
  return found == _waiting.end() ? 0 : found->second;
}

} // namespace smd
