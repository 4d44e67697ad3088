/*
 * Maps each DeviceNotificationCallback to one of kEntries fixed slots, each with its own plain
 * entry function that the library can call without a context pointer. The constructor claims the
 * first free slot and the destructor frees it; both bump the slot's generation under gSlotsMutex.
 * An entry function runs on the library's thread, copies the record and posts it together with the
 * generation it saw. Deliver, on the event loop, calls the owner only if that generation is
 * unchanged, so an event queued before its owner went, or before the slot was taken again, is
 * dropped.
 */
#include "DeviceNotificationCallback.h"

#include "EventLoopPost.h"
#include "Exceptions.h"
#include "ManaStructs.h"
#include "UncaughtExceptions.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <utility>

namespace {

struct Slot {
  const DeviceNotificationCallback* owner = nullptr;
  // Tells a queued event for an earlier owner from one for the current owner.
  std::uint64_t generation = 0;
};

std::mutex gSlotsMutex;
std::array<Slot, DeviceNotificationCallback::kEntries> gSlots;

void Deliver(int slot, std::uint64_t generation, AMDeviceNotificationCallbackInfo info) {
  const DeviceNotificationCallback* owner = nullptr;
  {
    std::lock_guard<std::mutex> lock(gSlotsMutex);
    // Example: an event posted for slot 2 at generation 5, followed by that owner's destruction
    // (generation 6), finds 5 ≠ 6 here and calls nobody.
    if (gSlots[slot].generation == generation) owner = gSlots[slot].owner;
  }
  // The owner is called after the lock is released, because its method may make or destroy a
  // callback, and that constructor or destructor takes this same non-recursive mutex.
  if (owner) platform::Guard([&] { owner->Invoke(info); });
}

// Runs on the library's thread: copy, then hand over to the event loop.
template <int N> void Entry(SmdNotificationInfo* native) {
  if (!native) return;
  AMDeviceNotificationCallbackInfo info;
  info.deviceHandle = native->deviceHandle;
  info.messageCode = native->messageCode;
  std::uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(gSlotsMutex);
    if (!gSlots[N].owner) return;
    generation = gSlots[N].generation;
  }
  platform::PostToEventLoop([generation, info] { Deliver(N, generation, info); });
}

// Expands to one Entry instantiation per index, so slot i's native function is Entry<i>. With
// kEntries at 8, those are Entry<0> to Entry<7>.
template <std::size_t... I>
constexpr std::array<SmdNotificationCallback, sizeof...(I)> Entries(std::index_sequence<I...>) {
  return {&Entry<static_cast<int>(I)>...};
}

constexpr auto kNativeEntries = Entries(std::make_index_sequence<DeviceNotificationCallback::kEntries>());

} // namespace

DeviceNotificationCallback::DeviceNotificationCallback(Method method) : _method(std::move(method)) {
  std::lock_guard<std::mutex> lock(gSlotsMutex);
  for (int i = 0; i < kEntries; ++i) {
    if (gSlots[i].owner) continue;
    gSlots[i].owner = this;
    ++gSlots[i].generation;
    _slot = i;
    return;
  }
  throw RuntimeException(QStringLiteral("No free device-notification entry: all %1 are taken").arg(kEntries));
}

DeviceNotificationCallback::~DeviceNotificationCallback() {
  std::lock_guard<std::mutex> lock(gSlotsMutex);
  gSlots[_slot].owner = nullptr;
  ++gSlots[_slot].generation;
}

SmdNotificationCallback DeviceNotificationCallback::NativeEntry() const {
  return kNativeEntries[_slot];
}

void DeviceNotificationCallback::Invoke(AMDeviceNotificationCallbackInfo& info) const {
  if (_method) _method(info);
}
