/*
 * Backs the device interface with real phones. An event subscription feeds OnEvent, which keeps
 * one Phone per USB-attached udid in a token table and tells the sink of arrivals and departures.
 * Device calls resolve the token, then open a lockdown client lazily under the phone's mutex.
 * Pairing checks and sessions rely only on the pair record usbmuxd stores. StartService records a
 * descriptor tied to its phone, and ConnectionOpen builds an AFC client from it on the phone's
 * current device object.
 */
#include "RealBackend.h"

#include "../src/Status.h"
#include "SnapwickMobileDevice.h"

#include <cstdlib>
#include <plist/plist.h>
#include <usbmuxd.h>

namespace smd {
namespace {

constexpr const char* kLabel = "Snapwick";

// Forwards events to the backend passed as user data when subscribing; a null event or null user
// data is dropped.
void EventCallback(const idevice_event_t* event, void* user) {
  if (event && user) static_cast<RealBackend*>(user)->OnEvent(*event);
}

// The host identifier of the stored pair record; empty when there is none.
std::string StoredHostId(const std::string& udid) {
  char* data = nullptr;
  std::uint32_t size = 0;
  // No record, a failed read or no data all give an empty id, which callers read as not paired.
  if (usbmuxd_read_pair_record(udid.c_str(), &data, &size) < 0 || !data) return {};
  plist_t record = nullptr;
  plist_from_memory(data, size, &record);
  std::free(data);
  std::string hostId;
  plist_t node = record ? plist_dict_get_item(record, "HostID") : nullptr;
  if (node && plist_get_node_type(node) == PLIST_STRING) {
    char* text = nullptr;
    plist_get_string_val(node, &text);
    if (text) hostId = text;
    std::free(text);
  }
  if (record) plist_free(record);
  return hostId;
}

// Strings are returned as they are, unsigned integers in decimal and booleans as true or false;
// any other node type gives no value.
std::optional<std::string> NodeText(plist_t node) {
  switch (plist_get_node_type(node)) {
  case PLIST_STRING: {
    char* text = nullptr;
    plist_get_string_val(node, &text);
    std::string value = text ? text : "";
    std::free(text);
    return value;
  }
  case PLIST_UINT: {
    std::uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return std::to_string(value);
  }
  case PLIST_BOOLEAN: {
    std::uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value ? "true" : "false";
  }
  default:
    return std::nullopt;
  }
}

} // namespace

Backend& TheBackend() {
  static auto* backend = new RealBackend;
  return *backend;
}

// Frees the lockdown client, then the current device object and every retired one.
RealBackend::Phone::~Phone() {
  if (lockdown) lockdownd_client_free(lockdown);
  if (device) idevice_free(device);
  for (idevice_t old : retired)
    idevice_free(old);
}

// Opens the client on first need and keeps it; a failed open leaves it null, so the next call
// tries again. Every caller in this file holds the phone's mutex.
lockdownd_client_t RealBackend::Phone::Lockdown() {
  if (!lockdown && device && lockdownd_client_new(device, &lockdown, kLabel) != LOCKDOWN_E_SUCCESS)
    lockdown = nullptr;
  return lockdown;
}

RealBackend::Service::~Service() {
  if (descriptor) lockdownd_service_descriptor_free(descriptor);
}

RealBackend::Connection::~Connection() {
  if (afc) afc_client_free(afc);
}

void RealBackend::OnEvent(const idevice_event_t& event) {
  // Phones reached over the network would be announced a second time.
  if (event.conn_type != CONNECTION_USBMUXD || !event.udid) return;
  const std::string udid = event.udid;
  std::lock_guard<std::mutex> lock(_eventsMutex);
  // Held for the whole event, so each add or remove and its notice keep their order. known is 0
  // when the udid has no token.
  const std::uint32_t known = _phones.FindToken([&](const Phone& phone) { return phone.udid == udid; });
  // A repeated arrival of a known udid, or a departure of an unknown one, is ignored.
  if (event.event == IDEVICE_DEVICE_ADD && known == 0) {
    auto phone = std::make_shared<Phone>();
    phone->udid = udid;
    const std::uint32_t token = _phones.Add(std::move(phone));
    if (_sink) _sink(token, SMD_DEVICE_CONNECTED);
  } else if (event.event == IDEVICE_DEVICE_REMOVE && known != 0) {
    // The token goes before the notice, so calls made on hearing of the departure already find no
    // phone.
    _phones.Remove(known);
    if (_sink) _sink(known, SMD_DEVICE_DISCONNECTED);
  }
}

std::int32_t RealBackend::StartEvents(EventSink sink) {
  {
    std::lock_guard<std::mutex> lock(_eventsMutex);
    // Set before subscribing, so the first event already finds it.
    _sink = std::move(sink);
  }
  const idevice_error_t error = idevice_event_subscribe(EventCallback, this);
  // A failed subscribe also clears the sink.
  if (error != IDEVICE_E_SUCCESS) StopEvents();
  return error;
}

void RealBackend::StopEvents() {
  // Unsubscribing first stops new events; the lock then waits for any running OnEvent before the
  // sink is cleared.
  idevice_event_unsubscribe();
  std::lock_guard<std::mutex> lock(_eventsMutex);
  _sink = nullptr;
}

std::int32_t RealBackend::Connect(std::uint32_t device) {
  auto phone = _phones.Find(device);
  if (!phone) return kBadHandle;
  idevice_t fresh = nullptr;
  const idevice_error_t error = idevice_new_with_options(&fresh, phone->udid.c_str(), IDEVICE_LOOKUP_USBMUX);
  if (error != IDEVICE_E_SUCCESS) return error;
  std::lock_guard<std::mutex> lock(phone->mutex);
  // The lockdown client belongs to the old device object, so it is dropped and the next call opens
  // one on the fresh device.
  if (phone->lockdown) lockdownd_client_free(phone->lockdown);
  phone->lockdown = nullptr;
  if (phone->device) phone->retired.push_back(phone->device);
  phone->device = fresh;
  return kOk;
}

bool RealBackend::IsPaired(std::uint32_t device) {
  auto phone = _phones.Find(device);
  // Paired means a stored record with a host id; the phone itself is not asked.
  return phone && !StoredHostId(phone->udid).empty();
}

std::int32_t RealBackend::ValidatePairing(std::uint32_t device) {
  auto phone = _phones.Find(device);
  if (!phone) return kBadHandle;
  // Validation must never fall back to pairing: only a stored record is checked.
  if (StoredHostId(phone->udid).empty()) return kNotPaired;
  std::lock_guard<std::mutex> lock(phone->mutex);
  lockdownd_client_t client = phone->Lockdown();
  if (!client) return kNotConnected;
  return lockdownd_validate_pair(client, nullptr);
}

std::int32_t RealBackend::StartSession(std::uint32_t device) {
  auto phone = _phones.Find(device);
  // Each failure path gives kSessionFailed, since the interface promises a single value for every
  // failure.
  if (!phone) return kSessionFailed;
  const std::string hostId = StoredHostId(phone->udid);
  if (hostId.empty()) return kSessionFailed;
  std::lock_guard<std::mutex> lock(phone->mutex);
  lockdownd_client_t client = phone->Lockdown();
  if (!client) return kSessionFailed;
  char* session = nullptr;
  const lockdownd_error_t error = lockdownd_start_session(client, hostId.c_str(), &session, nullptr);
  std::free(session);
  return error == LOCKDOWN_E_SUCCESS ? kOk : kSessionFailed;
}

// usbmuxd is asked whether the phone is still attached: the read that fails
// when a phone is unplugged may come back before its departure is announced.
// Where usbmuxd cannot be asked, what the announcements told stands.
std::optional<std::string> RealBackend::DeviceIdentifier(std::uint32_t device) {
  auto phone = _phones.Find(device);
  if (!phone) return std::nullopt;
  usbmuxd_device_info_t attached{};
  // Only usbmuxd's answer of no such device (0) hides the udid.
  if (usbmuxd_get_device_by_udid(phone->udid.c_str(), &attached) == 0) return std::nullopt;
  return phone->udid;
}

std::optional<std::string> RealBackend::Value(std::uint32_t device, const std::string& key) {
  auto phone = _phones.Find(device);
  if (!phone) return std::nullopt;
  std::lock_guard<std::mutex> lock(phone->mutex);
  lockdownd_client_t client = phone->Lockdown();
  plist_t node = nullptr;
  // A null domain asks the main domain. A missing client, a failed read or a null node all give no
  // value.
  if (!client || lockdownd_get_value(client, nullptr, key.c_str(), &node) != LOCKDOWN_E_SUCCESS || !node)
    return std::nullopt;
  auto text = NodeText(node);
  plist_free(node);
  return text;
}

std::int32_t RealBackend::StartService(std::uint32_t device, const std::string& name,
                                       std::uint32_t* service) {
  auto phone = _phones.Find(device);
  if (!phone) return kBadHandle;
  std::lock_guard<std::mutex> lock(phone->mutex);
  lockdownd_client_t client = phone->Lockdown();
  if (!client) return kNotConnected;
  auto started = std::make_shared<Service>();
  // The Service holds the phone, so ConnectionOpen can still reach its device after the phone's
  // token is gone.
  started->phone = phone;
  // The descriptor is written into the Service, so after a failed start it is freed along with the
  // Service.
  const lockdownd_error_t error = lockdownd_start_service(client, name.c_str(), &started->descriptor);
  if (error != LOCKDOWN_E_SUCCESS) return error;
  *service = _services.Add(std::move(started));
  return kOk;
}

std::int32_t RealBackend::ConnectionOpen(std::uint32_t service, std::uint32_t* connection) {
  auto started = _services.Find(service);
  if (!started) return kBadHandle;
  auto open = std::make_shared<Connection>();
  open->phone = started->phone;
  afc_error_t error = AFC_E_SUCCESS;
  {
    std::lock_guard<std::mutex> lock(started->phone->mutex);
    // A phone that was never connected has no device object yet. The AFC client is built under the
    // lock, so Connect cannot swap the device meanwhile.
    if (!started->phone->device) return kNotConnected;
    error = afc_client_new(started->phone->device, started->descriptor, &open->afc);
  }
  if (error != AFC_E_SUCCESS) return error;
  *connection = _connections.Add(std::move(open));
  return kOk;
}

std::int32_t RealBackend::ConnectionClose(std::uint32_t connection) {
  return _connections.Remove(connection) ? kOk : kBadHandle;
}

} // namespace smd
