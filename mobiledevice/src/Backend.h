#pragma once
// What each build of the library supplies: the real one on libimobiledevice,
// the simulated one on local folders. The exported functions in Exports.cpp
// check their arguments and keep directory listings and file information;
// everything that touches a phone goes through here.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace smd {

using EventSink = std::function<void(std::uint32_t device, std::uint32_t message)>;
using KeyValues = std::vector<std::pair<std::string, std::string>>;

class Backend {
public:
  virtual ~Backend() = default;

  // Starts announcing arrivals and departures through `sink`, the devices that
  // are already attached first. StopEvents returns once no call of `sink` runs.
  virtual std::int32_t StartEvents(EventSink sink) = 0;
  virtual void StopEvents() = 0;

  virtual std::int32_t Connect(std::uint32_t device) = 0;
  virtual bool IsPaired(std::uint32_t device) = 0;
  virtual std::int32_t ValidatePairing(std::uint32_t device) = 0;
  // kOk, kSessionFailed, or another status of the device's own.
  virtual std::int32_t StartSession(std::uint32_t device) = 0;
  virtual std::optional<std::string> DeviceIdentifier(std::uint32_t device) = 0;
  virtual std::optional<std::string> Value(std::uint32_t device, const std::string& key) = 0;
  virtual std::int32_t StartService(std::uint32_t device, const std::string& name,
                                    std::uint32_t* service) = 0;

  virtual std::int32_t ConnectionOpen(std::uint32_t service, std::uint32_t* connection) = 0;
  virtual std::int32_t ConnectionClose(std::uint32_t connection) = 0;
  virtual std::int32_t ListDirectory(std::uint32_t connection, const std::string& path,
                                     std::vector<std::string>& names) = 0;
  virtual std::int32_t MakeDirectory(std::uint32_t connection, const std::string& path) = 0;
  virtual std::int32_t RemovePath(std::uint32_t connection, const std::string& path) = 0;
  virtual std::int32_t RenamePath(std::uint32_t connection, const std::string& from,
                                  const std::string& to) = 0;
  virtual std::int32_t FileInfo(std::uint32_t connection, const std::string& path, KeyValues& info) = 0;

  virtual std::int32_t FileOpen(std::uint32_t connection, const std::string& path, std::int32_t mode,
                                std::int64_t* file) = 0;
  virtual std::int32_t FileClose(std::uint32_t connection, std::int64_t file) = 0;
  // `length`: bytes wanted in, bytes read out; 0 out on every failure.
  virtual std::int32_t FileRead(std::uint32_t connection, std::int64_t file, void* buffer,
                                std::uint32_t& length) = 0;
  virtual std::int32_t FileWrite(std::uint32_t connection, std::int64_t file, const void* data,
                                 std::uint32_t length) = 0;
  virtual std::int32_t FileSeek(std::uint32_t connection, std::int64_t file, std::int64_t position,
                                std::int32_t origin) = 0;
  virtual std::int32_t FileTell(std::uint32_t connection, std::int64_t file, std::int64_t* position) = 0;
  virtual std::int32_t FileTruncate(std::uint32_t connection, std::int64_t file, std::int64_t size) = 0;
};

// The build's one backend.
Backend& TheBackend();

} // namespace smd
