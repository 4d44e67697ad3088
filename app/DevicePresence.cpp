#include "DevicePresence.h"

#include "DeviceFileSystem.h"
#include "Volumes.h"
#include "iPhoneFileSystem.h"
#include "iPod.h"

namespace DevicePresence {

bool IsAttached(const iPod& device) {
  const auto fileSystem = device.FileSystem();
  if (!fileSystem) return false;
  if (const auto* phone = dynamic_cast<const iPhoneFileSystem*>(fileSystem.get()))
    return phone->Phone() && phone->Phone()->IsConnected();
  return !Volumes::Root(fileSystem->DriveLetter).IsNil();
}

} // namespace DevicePresence
