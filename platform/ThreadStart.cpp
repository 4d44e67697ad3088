/*
 * Holds the refusals that tests set for StartThread. A start reads only the atomic flag, and takes
 * gLock only while refusals are on. RefuseThreadStarts resets the count, and AllowThreadStarts
 * clears just the flag, so ThreadStartsCounted still reports afterwards.
 */
#include "ThreadStart.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

namespace {

// Set only by tests; a start outside them reads one flag.
std::atomic<bool> gRefusing{false};
std::mutex gLock;
std::optional<std::string> gKind; // none: every kind
int gFirst = 1;
int gCount = 1;
int gCounted = 0;

bool OfKind(const char* kind) {
  // With a kind set, a start of null kind never matches it.
  return !gKind || (kind && *gKind == kind);
}

} // namespace

namespace detail {

bool StartsRefused() {
  return gRefusing.load(std::memory_order_acquire);
}

bool RefuseStart(const char* kind) {
  const std::lock_guard lock(gLock);
  // The flag is read again under the lock because AllowThreadStarts may have cleared it since
  // StartsRefused.
  if (!gRefusing.load(std::memory_order_relaxed) || !OfKind(kind)) return false;
  const int number = ++gCounted;
  // First=2, Count=3 refuses starts 2, 3 and 4, since 5 < 2+3 fails; with Count=0 every start from
  // 2 on is refused.
  return number >= gFirst && (gCount <= 0 || number < gFirst + gCount);
}

} // namespace detail

void RefuseThreadStarts(RefusedThreadStarts refused) {
  const std::lock_guard lock(gLock);
  gKind = refused.Kind ? std::optional<std::string>(refused.Kind) : std::nullopt;
  gFirst = refused.First;
  gCount = refused.Count;
  gCounted = 0;
  gRefusing.store(true, std::memory_order_release);
}

void AllowThreadStarts() {
  const std::lock_guard lock(gLock);
  gRefusing.store(false, std::memory_order_release);
}

int ThreadStartsCounted() {
  const std::lock_guard lock(gLock);
  return gCounted;
}

} // namespace platform
