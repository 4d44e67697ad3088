#pragma once
// The device-notification callback: wraps a method and gives the library a
// plain function it can call from its own thread. That call only copies the
// record and posts it to the event loop, where the method runs, in the order
// the library reported the events.

#include "SnapwickMobileDevice.h"

#include <cstdint>
#include <functional>

struct AMDeviceNotificationCallbackInfo;

class DeviceNotificationCallback {
public:
  using Method = std::function<void(AMDeviceNotificationCallbackInfo& info)>;

  // Raises RuntimeException when every native entry is taken.
  explicit DeviceNotificationCallback(Method method);
  ~DeviceNotificationCallback();
  DeviceNotificationCallback(const DeviceNotificationCallback&) = delete;
  DeviceNotificationCallback& operator=(const DeviceNotificationCallback&) = delete;

  SmdNotificationCallback NativeEntry() const;
  void Invoke(AMDeviceNotificationCallbackInfo& info) const;

  static constexpr int kEntries = 8;

private:
  Method _method;
  int _slot = -1;
};
