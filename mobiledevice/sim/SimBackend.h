/*
 * Declares the simulated backend, which serves local folders as phones through the Backend
 * interface and adds controls for tests: attaching and detaching folders, holding calls and
 * holding events. Devices, services, connections and open files live in four handle tables. Each
 * record names the handle it came from (a service or connection its device, an open file its
 * connection), so a lookup can walk back to the device and fail once it has left. The attached
 * list, the sink and the kept events all share _eventsMutex.
 */
#pragma once
// Local folders served as phones, for tests and development.

#include "../src/Backend.h"
#include "../src/HandleTable.h"
#include "SimDevice.h"
#include "SimHolds.h"

#include <mutex>
#include <vector>

namespace smd {

class SimBackend : public Backend {
public:
  std::uint32_t Attach(const std::filesystem::path& folder);
  // kBadHandle for an unknown token; otherwise the device's waiting calls are released and its
  // departure announced.
  std::int32_t Detach(std::uint32_t device);
  // The file service of `device` stops answering for paths under `path`, or
  // one of its device calls does (a phone's "!HoldAt" from its attach on).
  SimHolds& Holds() { return _holds; }
  // While held, arrivals and departures are kept back; let go, those kept are
  // announced, in order.
  void HoldEvents(bool held);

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

private:
  struct Service {
    std::uint32_t device;
  };
  struct Connection {
    std::uint32_t device;
    std::filesystem::path root;
    // Set from "!ReadFails" at connection open; each FileRead then gives kIoError.
    bool readFails;
    // Set from "!StrictPaths" at connection open; a path holding "//" then gives kRefused.
    bool strictPaths;
  };
  struct OpenFile {
    std::uint32_t connection = 0;
    // -1 until open succeeds; the destructor closes any other value.
    int fd = -1;
    // The phone path given to FileOpen, which FileRead matches against holds.
    std::string path;
    ~OpenFile();
  };

  // Announces, or keeps while events are held; with _eventsMutex held.
  void Announce(std::uint32_t device, std::uint32_t message);
  // Null when the handle is unknown or its device has detached.
  std::shared_ptr<Connection> LiveConnection(std::uint32_t connection) const;
  std::shared_ptr<OpenFile> File(std::uint32_t connection, std::int64_t file) const;
  std::int32_t Resolve(std::uint32_t connection, const std::string& path, bool followLast,
                       std::filesystem::path& resolved) const;

  // mutable because Resolve, a const method, waits on it.
  mutable SimHolds _holds;
  HandleTable<SimDevice> _devices;
  HandleTable<Service> _services;
  HandleTable<Connection> _connections;
  // Open files take 64-bit handles, as the file calls pass int64_t.
  HandleTable<OpenFile, std::int64_t> _files;
  std::mutex _eventsMutex;
  // Tokens in attach order, announced again to each new sink.
  std::vector<std::uint32_t> _attached;
  EventSink _sink;
  bool _eventsHeld = false;
  // Pairs of device and message kept while _eventsHeld, sent in order when released.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> _keptEvents;
};

} // namespace smd
