/*
 * Declares the backend for real phones. Four token tables map interface handles to records: a
 * phone, a started service holding its phone, an AFC connection holding its phone, and an open
 * file that names its connection by token. Services and connections hold the phone by shared
 * pointer, so a phone removed from its table stays alive while anything made from it does.
 */
#pragma once
// Real phones through usbmuxd, libimobiledevice and libplist.

#include "../src/Backend.h"
#include "../src/HandleTable.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <mutex>
#include <vector>

namespace smd {

class RealBackend : public Backend {
public:
  std::int32_t StartEvents(EventSink sink) override;
  void StopEvents() override;

  std::int32_t Connect(std::uint32_t device) override;
  bool IsPaired(std::uint32_t device) override;
  std::int32_t ValidatePairing(std::uint32_t device) override;
  std::int32_t StartSession(std::uint32_t device) override;
  std::optional<std::string> DeviceIdentifier(std::uint32_t device) override;
  std::optional<std::string> Value(std::uint32_t device, const std::string& key) override;
  std::int32_t StartService(std::uint32_t device, const std::string& name, std::uint32_t* service) override;

  std::int32_t ConnectionOpen(std::uint32_t service, std::uint32_t* connection) override;
  std::int32_t ConnectionClose(std::uint32_t connection) override;
  std::int32_t ListDirectory(std::uint32_t connection, const std::string& path,
                             std::vector<std::string>& names) override;
  std::int32_t MakeDirectory(std::uint32_t connection, const std::string& path) override;
  std::int32_t RemovePath(std::uint32_t connection, const std::string& path) override;
  std::int32_t RenamePath(std::uint32_t connection, const std::string& from, const std::string& to) override;
  std::int32_t FileInfo(std::uint32_t connection, const std::string& path, KeyValues& info) override;

  std::int32_t FileOpen(std::uint32_t connection, const std::string& path, std::int32_t mode,
                        std::int64_t* file) override;
  std::int32_t FileClose(std::uint32_t connection, std::int64_t file) override;
  std::int32_t FileRead(std::uint32_t connection, std::int64_t file, void* buffer,
                        std::uint32_t& length) override;
  std::int32_t FileWrite(std::uint32_t connection, std::int64_t file, const void* data,
                         std::uint32_t length) override;
  std::int32_t FileSeek(std::uint32_t connection, std::int64_t file, std::int64_t position,
                        std::int32_t origin) override;
  std::int32_t FileTell(std::uint32_t connection, std::int64_t file, std::int64_t* position) override;
  std::int32_t FileTruncate(std::uint32_t connection, std::int64_t file, std::int64_t size) override;

  // Public so the subscription's callback can reach it.
  void OnEvent(const idevice_event_t& event);

private:
  // One attached phone. Earlier device objects are kept until the phone is
  // gone: service connections made from them may still refer to them.
  struct Phone {
    std::string udid;
    // Guards device, lockdown and retired, and is held around each lockdown request, so requests
    // to one phone do not interleave.
    std::mutex mutex;
    idevice_t device = nullptr;
    std::vector<idevice_t> retired;
    // Opened lazily by Lockdown and dropped by Connect when the device object changes.
    lockdownd_client_t lockdown = nullptr;
    ~Phone();
    lockdownd_client_t Lockdown();
  };
  struct Service {
    std::shared_ptr<Phone> phone;
    // Owned, and freed by the destructor.
    lockdownd_service_descriptor_t descriptor = nullptr;
    ~Service();
  };
  struct Connection {
    std::shared_ptr<Phone> phone;
    // Owned, and freed when the Connection is destroyed.
    afc_client_t afc = nullptr;
    ~Connection();
  };
  struct OpenFile {
    // The connection token the file was opened on; FileCall refuses the file on any other
    // connection.
    std::uint32_t connection = 0;
    // The handle AFC returned, meaningful only on that connection's client.
    std::uint64_t handle = 0;
  };

  std::shared_ptr<Connection> Afc(std::uint32_t connection) const;
  std::int32_t FileCall(std::uint32_t connection, std::int64_t file, std::shared_ptr<Connection>& afc,
                        std::uint64_t& handle) const;

  HandleTable<Phone> _phones;
  HandleTable<Service> _services;
  HandleTable<Connection> _connections;
  // Files use 64-bit tokens, matching the interface's file references.
  HandleTable<OpenFile, std::int64_t> _files;
  // Serialises OnEvent with changes to the sink.
  std::mutex _eventsMutex;
  EventSink _sink;
};

} // namespace smd
