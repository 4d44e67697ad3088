#pragma once
// A device notification as the connection handlers of iPhone receive it.

#include <ManaStructs.h>

class ConnectEventArgs {
public:
  explicit ConnectEventArgs(const ManaStructs::AMDeviceNotificationCallbackInfo& info);

  ManaStructs::AMDevice Device() const { return device; }
  ManaStructs::NotificationMessage Message() const { return message; }

private:
  ManaStructs::NotificationMessage message;
  ManaStructs::AMDevice device;
};
