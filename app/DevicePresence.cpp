#include "DevicePresence.h"

#include "DatabaseDevice.h"
#include "StandardFileSystem.h"
#include "iPhoneFileSystem.h"

namespace DevicePresence {

bool IsAttached(const DatabaseDevice& device) {
  const auto files = device.Files();
  if (const auto* phone = dynamic_cast<const iPhoneFileSystem*>(files.get()))
    return phone->Phone() && phone->Phone()->IsConnected();
  const auto* volume = dynamic_cast<const StandardFileSystem*>(files.get());
  return volume && volume->Attached();
}

} // namespace DevicePresence
