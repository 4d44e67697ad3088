#pragma once
// Phones that stop answering, for the tests: the file-service calls of a held
// device on paths under a given one, or one of its device calls by name (its
// connect, its values), wait until the device is let go or detached, as a
// phone's service that hangs does.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace smd {

class SimHolds {
public:
  void Hold(std::uint32_t device, const std::string& path);
  // The device call `call` ("Connect", "Value", "ConnectionOpen") of `device` waits.
  void HoldCall(std::uint32_t device, const std::string& call);
  // Lets the device's waiting calls go on (also when it is detached).
  void Release(std::uint32_t device);
  // Waits while `device` is held at `path`.
  void Await(std::uint32_t device, const std::string& path);
  // Waits while the device call `call` of `device` is held.
  void AwaitCall(std::uint32_t device, const std::string& call);
  // The calls of `device` waiting now.
  std::int32_t Waiting(std::uint32_t device);

private:
  struct Held {
    std::optional<std::string> Path;
    std::string Call;
  };
  // Waits while `held` says so of the device's hold.
  void AwaitWhile(std::uint32_t device, const std::function<bool(const Held&)>& held);

  std::mutex _lock;
  std::condition_variable _released;
  std::map<std::uint32_t, Held> _held;
  std::map<std::uint32_t, std::int32_t> _waiting;
};

} // namespace smd
