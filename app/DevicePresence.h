#pragma once
// Whether a loaded device is still attached: a mounted iPod while its volume is
// in the volume table, a phone while its connection is open. Only the mount
// table is read, so a dead device cannot stall the caller.

class DatabaseDevice;

namespace DevicePresence {
bool IsAttached(const DatabaseDevice& device);
} // namespace DevicePresence
