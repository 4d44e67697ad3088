#pragma once
// Whether a loaded device is still attached: a mounted iPod while the mount it
// was found on is still in the volume table with its file system (see
// VolumeMount), a phone while its connection is open. Only the mount table is
// read, so a dead device cannot stall the caller.

class DatabaseDevice;
struct ChosenDevice;

namespace DevicePresence {
bool IsAttached(const DatabaseDevice& device);
// Whether the device a row stood for is still attached, though no device
// object may have been made of it: a volume while its folder is still in the
// volume table, a phone while its connection is open.
bool IsStillAttached(const ChosenDevice& chosen);
} // namespace DevicePresence
