#pragma once
// Phones whose file service stops answering, for the tests: the calls of a
// held device on paths under a given one wait until the device is let go or
// detached, as a phone's service that hangs does.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace smd {

class SimHolds {
public:
  void Hold(std::uint32_t device, const std::string& path);
  // Lets the device's waiting calls go on (also when it is detached).
  void Release(std::uint32_t device);
  // Waits while `device` is held at `path`.
  void Await(std::uint32_t device, const std::string& path);
  // The calls of `device` waiting now.
  std::int32_t Waiting(std::uint32_t device);

private:
  struct Held {
    std::string Path;
    std::int32_t Waiting = 0;
  };
  bool HeldAt(std::uint32_t device, const std::string& path) const;

  std::mutex _lock;
  std::condition_variable _released;
  std::map<std::uint32_t, Held> _held;
  std::map<std::uint32_t, std::int32_t> _waiting;
};

} // namespace smd
