#pragma once
// Whether a loaded device is still attached: a mounted iPod while the mount it
// was found on is still in the volume table with its file system (see
// VolumeMount), a phone while its connection is open. Only the mount table is
// read, so a dead device cannot stall the caller.

class DatabaseDevice;

namespace DevicePresence {
bool IsAttached(const DatabaseDevice& device);
} // namespace DevicePresence
