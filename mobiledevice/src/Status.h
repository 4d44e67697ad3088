#pragma once
// The library's own status codes; 0 is success everywhere.

#include <cstdint>

namespace smd {
enum Status : std::int32_t {
  kOk = 0,
  kSessionFailed = 1, // the one failure code of starting a session
  kBadHandle = 2,
  kBadArgument = 3,
  kNotFound = 4,
  kIoError = 5,
  kNotConnected = 6,
  kNotPaired = 7,
  kExists = 8,
  kRefused = 9,
  kNotDirectory = 10,
  kUnsupported = 11,
  kNoThread = 12, // the system would not start a thread the call needs
};
} // namespace smd
