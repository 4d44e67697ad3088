/*
 * Tells whether a device is attached: a phone by its connection, a volume by its file system
 * object or by the current mount table.
 */
#include "DevicePresence.h"

#include "ChosenDevice.h"
#include "DatabaseDevice.h"
#include "StandardFileSystem.h"
#include "Volumes.h"
#include "WindowThread.h"
#include "iPhone.h"
#include "iPhoneFileSystem.h"

#include <algorithm>

namespace DevicePresence {

bool IsAttached(const DatabaseDevice& device) {
  const auto files = device.Files();
  if (const auto* phone = dynamic_cast<const iPhoneFileSystem*>(files.get()))
    return phone->Phone() && phone->Phone()->IsConnected();
  const auto* volume = dynamic_cast<const StandardFileSystem*>(files.get());
  return volume && volume->Attached();
}

bool IsStillAttached(const ChosenDevice& chosen) {
  if (const auto phone = chosen.Phone())
    return phone->IsConnected() && platform::OffWindowThread([phone] { return phone->StillAttached(); });
  if (chosen.VolumePath().isEmpty()) return false;
  const QList<VolumeInfo> volumes = Volumes::List();
  // The match is on the mount folder alone, not on the volume's path text, so any volume now
  // mounted at the recorded folder counts as attached.
  return std::any_of(volumes.cbegin(), volumes.cend(),
                     [&](const VolumeInfo& volume) { return volume.MountPoint == chosen.MountFolder; });
}

} // namespace DevicePresence
