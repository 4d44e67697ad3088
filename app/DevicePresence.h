#pragma once
// Whether a loaded device is still attached: a mounted iPod while the mount it
// was found on is still in the volume table with its file system (see
// VolumeMount), a phone while its connection is open. IsAttached reads only the
// mount table, so a dead device cannot stall the caller.

class DatabaseDevice;
struct ChosenDevice;

namespace DevicePresence {
bool IsAttached(const DatabaseDevice& device);
// Whether the device a row stood for is still attached, though no device
// object may have been made of it: a volume while its folder is still in the
// volume table, a phone while its connection is open and the library still
// has it (asked off the window's thread: whichever comes first, a read that
// failed or the notice that the phone left, a phone that left is gone).
bool IsStillAttached(const ChosenDevice& chosen);
} // namespace DevicePresence
