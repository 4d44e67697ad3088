#pragma once
// The records exchanged with the mobile-device library, with their exact byte
// layouts (packed, native byte order), and readers of native strings and records.

#include "ByteArrayField.h"
#include "DeviceNotificationCallback.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// The record whose address the library passes to the notification callback.
struct __attribute__((packed)) AMDeviceNotificationCallbackInfo {
  std::uint32_t deviceHandle = 0;
  std::uint32_t messageCode = 0;

  static AMDeviceNotificationCallbackInfo FromBytes(const QByteArray& bytes, bool swap);
};

// The library's subscription record, read once after subscribing and logged.
struct __attribute__((packed)) AMDeviceNotification {
  std::int32_t unknown0 = 0;
  std::int32_t unknown1 = 0;
  std::int32_t unknown2 = 0;
  std::int32_t callback = 0;
  std::int32_t unknown3 = 0;
};

// A device record; the system copies it and interprets none of it.
struct __attribute__((packed)) AMDevice {
  ByteArrayField<16> unknown0{};
  std::uint32_t word16 = 0;
  std::uint32_t word20 = 0;
  std::uint32_t word24 = 0;
  std::uint32_t word28 = 0;
  ByteArrayField<4> unknown2{};
  std::uint32_t word36 = 0;
  ByteArrayField<8> unknown3{};
  ByteArrayField<49> unknown4{};
  ByteArrayField<8> unknown5{};

  static constexpr int kSize = 105;
  // Raises OutOfBoundsException unless `bytes` holds kSize bytes.
  static AMDevice FromBytes(const QByteArray& bytes, bool swap);
  QByteArray ToBytes(bool swap) const;
};

static_assert(sizeof(AMDeviceNotificationCallbackInfo) == 8);
static_assert(offsetof(AMDeviceNotificationCallbackInfo, messageCode) == 4);
static_assert(sizeof(AMDeviceNotification) == 20);
static_assert(offsetof(AMDeviceNotification, callback) == 12);
static_assert(offsetof(AMDeviceNotification, unknown3) == 16);
static_assert(sizeof(AMDevice) == AMDevice::kSize);
static_assert(offsetof(AMDevice, word16) == 16);
static_assert(offsetof(AMDevice, unknown2) == 32);
static_assert(offsetof(AMDevice, word36) == 36);
static_assert(offsetof(AMDevice, unknown3) == 40);
static_assert(offsetof(AMDevice, unknown4) == 48);
static_assert(offsetof(AMDevice, unknown5) == 97);
// The library's own view of the callback record must match ours byte for byte.
static_assert(sizeof(SmdNotificationInfo) == sizeof(AMDeviceNotificationCallbackInfo));
static_assert(sizeof(SmdNotification) == sizeof(AMDeviceNotification));

class ManaStructs {
public:
  using AMDeviceNotificationCallbackInfo = ::AMDeviceNotificationCallbackInfo;
  using AMDeviceNotification = ::AMDeviceNotification;
  using AMDevice = ::AMDevice;
  using DeviceNotificationCallback = ::DeviceNotificationCallback;
  enum NotificationMessage : std::int32_t { DeviceConnected = 1, DeviceDisconnected = 2 };

  static constexpr int kMaxNativeString = 257;

  // The bytes before the first zero byte, at most kMaxNativeString of them.
  static QByteArray Ptr2String(std::intptr_t address);
  static AMDevice Ptr2AMDevice(std::intptr_t address);
};
