#include "ConnectEventArgs.h"

// The device reference in the record is a token of the mobile-device library,
// not an address, so there is no device record to copy from it: the copy stays
// empty rather than reading memory the reference does not point to.
ConnectEventArgs::ConnectEventArgs(const ManaStructs::AMDeviceNotificationCallbackInfo& info)
    : message(static_cast<ManaStructs::NotificationMessage>(info.messageCode)), device() {}
