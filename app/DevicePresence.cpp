#include "DevicePresence.h"

#include "DeviceFileSystem.h"
#include "Volumes.h"
#include "iPhoneFileSystem.h"
#include "DatabaseDevice.h"

namespace DevicePresence {

bool IsAttached(const DatabaseDevice& device) {
  const auto files = device.Files();
  if (const auto* phone = dynamic_cast<const iPhoneFileSystem*>(files.get()))
    return phone->Phone() && phone->Phone()->IsConnected();
  const auto* volume = dynamic_cast<const DeviceFileSystem*>(files.get());
  return volume && !Volumes::Root(volume->DriveLetter).IsNil();
}

} // namespace DevicePresence
