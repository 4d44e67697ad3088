/*
 * Keeps the simulated phones and every handle built on them. Attach loads a folder as a SimDevice
 * and announces it, and each device call answers from that device's script. StartService and
 * ConnectionOpen hand out handles that record their device, and file calls reach the local folder
 * through Resolve. Calls that may be held look the device up again after waiting, because Detach
 * removes the device and then releases its holds so those calls answer with an error. Events pass
 * through Announce under _eventsMutex.
 */
#include "SimBackend.h"

#include "../src/Status.h"
#include "SimPaths.h"
#include "SnapwickMobileDevice.h"

#include <algorithm>
#include <utility>

namespace smd {

// Created on first use and never deleted, so no destructor runs at exit.
Backend& TheBackend() {
  static auto* backend = new SimBackend;
  return *backend;
}

// Returns 0 for a folder that is not a directory, otherwise the new device token. The device joins
// _attached even with no sink, so a later StartEvents still announces it.
std::uint32_t SimBackend::Attach(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return 0;
  const auto sim = std::make_shared<SimDevice>(SimDevice::Load(folder));
  const std::uint32_t token = _devices.Add(sim);
  // Held before anyone hears of the phone: its first call may come at once.
  if (const std::string call = sim->ScriptText("HoldAt", ""); !call.empty()) _holds.HoldCall(token, call);
  std::lock_guard<std::mutex> lock(_eventsMutex);
  _attached.push_back(token);
  Announce(token, SMD_DEVICE_CONNECTED);
  return token;
}

std::int32_t SimBackend::Detach(std::uint32_t device) {
  // The device is removed before its holds are released, so every released call that looks it up
  // again finds it gone.
  if (!_devices.Remove(device)) return kBadHandle;
  // A phone unplugged answers at once: with an error.
  _holds.Release(device);
  std::lock_guard<std::mutex> lock(_eventsMutex);
  _attached.erase(std::remove(_attached.begin(), _attached.end(), device), _attached.end());
  Announce(device, SMD_DEVICE_DISCONNECTED);
  return kOk;
}

// Each kept event is sent in arrival order under the same lock. exchange empties the list first,
// and with _eventsHeld now false each one goes to the sink, or is dropped if there is none.
void SimBackend::HoldEvents(bool held) {
  std::lock_guard<std::mutex> lock(_eventsMutex);
  _eventsHeld = held;
  if (held) return;
  for (const auto& [device, message] : std::exchange(_keptEvents, {}))
    Announce(device, message);
}

// With no sink and events not held, the event is lost; StartEvents makes up for this only for
// devices still attached.
void SimBackend::Announce(std::uint32_t device, std::uint32_t message) {
  if (_eventsHeld)
    _keptEvents.emplace_back(device, message);
  else if (_sink)
    _sink(device, message);
}

std::int32_t SimBackend::StartEvents(EventSink sink) {
  std::lock_guard<std::mutex> lock(_eventsMutex);
  // Each attached device is announced to the new sink in attach order; while events are held,
  // these are kept instead.
  _sink = std::move(sink);
  for (std::uint32_t token : _attached)
    Announce(token, SMD_DEVICE_CONNECTED);
  return kOk;
}

void SimBackend::StopEvents() {
  std::lock_guard<std::mutex> lock(_eventsMutex);
  _sink = nullptr;
}

// Waits while "Connect" is held for this device, then looks the device up again.
std::int32_t SimBackend::Connect(std::uint32_t device) {
  if (!_devices.Find(device)) return kBadHandle;
  _holds.AwaitCall(device, "Connect");
  // It may have left meanwhile.
  auto sim = _devices.Find(device);
  return sim ? sim->Scripted("Connect", kOk) : kBadHandle;
}

bool SimBackend::IsPaired(std::uint32_t device) {
  auto sim = _devices.Find(device);
  // Paired unless the script gives 0; a value that is not a number falls back to 1, paired.
  return sim && sim->Scripted("Paired", 1) != 0;
}

std::int32_t SimBackend::ValidatePairing(std::uint32_t device) {
  auto sim = _devices.Find(device);
  if (!sim) return kBadHandle;
  if (!IsPaired(device)) return kNotPaired;
  return sim->Scripted("ValidatePairing", kOk);
}

std::int32_t SimBackend::StartSession(std::uint32_t device) {
  auto sim = _devices.Find(device);
  // "fail" is not a number, so Scripted would fall back to kOk; it is matched as text first and
  // gives kSessionFailed, as an unknown or unpaired device does.
  if (!sim || !IsPaired(device) || sim->ScriptText("StartSession", "") == "fail") return kSessionFailed;
  return sim->Scripted("StartSession", kOk);
}

std::optional<std::string> SimBackend::DeviceIdentifier(std::uint32_t device) {
  auto sim = _devices.Find(device);
  if (!sim) return std::nullopt;
  // Without a script line, the identifier is the last name in the folder's path.
  return sim->ScriptText("Identifier", sim->folder.filename().string());
}

std::optional<std::string> SimBackend::Value(std::uint32_t device, const std::string& key) {
  if (!_devices.Find(device)) return std::nullopt;
  _holds.AwaitCall(device, "Value");
  auto sim = _devices.Find(device);
  return sim ? sim->Value(key) : std::nullopt;
}

std::int32_t SimBackend::StartService(std::uint32_t device, const std::string& name, std::uint32_t* service) {
  auto sim = _devices.Find(device);
  if (!sim) return kBadHandle;
  // Only these two services exist; any other name gives kNotFound.
  if (name != "com.apple.afc" && name != "com.apple.afc2") return kNotFound;
  // A "!Service.<name>" line overrides "!StartService", which overrides kOk: with !StartService=5
  // and !Service.com.apple.afc=0, afc starts and afc2 answers 5.
  const std::int32_t status = sim->Scripted("Service." + name, sim->Scripted("StartService", kOk));
  if (status != kOk) return status;
  *service = _services.Add(std::make_shared<Service>(Service{device}));
  return kOk;
}

std::int32_t SimBackend::ConnectionOpen(std::uint32_t service, std::uint32_t* connection) {
  auto started = _services.Find(service);
  if (!started) return kBadHandle;
  // A service whose device has left gives kNotConnected rather than kBadHandle.
  if (!_devices.Find(started->device)) return kNotConnected;
  _holds.AwaitCall(started->device, "ConnectionOpen");
  auto sim = _devices.Find(started->device);
  if (!sim) return kNotConnected;
  const std::int32_t status = sim->Scripted("ConnectionOpen", kOk);
  if (status != kOk) return status;
  *connection = _connections.Add(std::make_shared<Connection>(Connection{
      started->device, sim->root, sim->Scripted("ReadFails", 0) != 0, sim->Scripted("StrictPaths", 0) != 0}));
  return kOk;
}

std::int32_t SimBackend::ConnectionClose(std::uint32_t connection) {
  return _connections.Remove(connection) ? kOk : kBadHandle;
}

std::shared_ptr<SimBackend::Connection> SimBackend::LiveConnection(std::uint32_t connection) const {
  auto open = _connections.Find(connection);
  // A phone that has left answers nothing any more.
  if (!open || !_devices.Find(open->device)) return nullptr;
  return open;
}

std::int32_t SimBackend::Resolve(std::uint32_t connection, const std::string& path, bool followLast,
                                 std::filesystem::path& resolved) const {
  auto open = LiveConnection(connection);
  if (!open) return kNotConnected;
  // The hold is matched against the phone path as given, before any resolution.
  _holds.Await(open->device, path);
  // It may have left meanwhile.
  if (!LiveConnection(connection)) return kNotConnected;
  // Under StrictPaths any "//" is refused, though ResolveSimPath would otherwise skip the empty
  // part.
  if (open->strictPaths && path.find("//") != std::string::npos) return kRefused;
  return ResolveSimPath(open->root, path, followLast, resolved);
}

} // namespace smd
