#include "FreshStarts.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace platform {

namespace {
// The number `text` spells in digits alone, capped at `cap` (a longer one is
// only larger); -1 for anything else.
long long Digits(const std::string& text, long long cap) {
  if (text.empty()) return -1;
  long long number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    number = std::min(number * 10 + (c - '0'), cap);
  }
  return number;
}
} // namespace

int FreshStarts::Parse(const char* value, pid_t pid) {
  if (!value) return 0;
  const std::string text(value);
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return 0;
  // Process numbers stay far below the cap; a larger one is no process's.
  constexpr long long kCap = 1LL << 40;
  const long long owner = Digits(text.substr(0, colon), kCap);
  const long long count = Digits(text.substr(colon + 1), kCap);
  if (owner != static_cast<long long>(pid) || count < 0) return 0;
  return static_cast<int>(std::clamp<long long>(count, 0, kMost));
}

std::string FreshStarts::Value(pid_t pid, int count) {
  return std::to_string(pid) + ":" + std::to_string(std::clamp(count, 0, kMost));
}

int FreshStarts::Take() {
  const int count = Parse(std::getenv(kVariable), ::getpid());
  ::unsetenv(kVariable);
  return count;
}

void FreshStarts::Hand(int count) {
  ::setenv(kVariable, Value(::getpid(), count).c_str(), 1);
}

} // namespace platform
