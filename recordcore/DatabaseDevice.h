#pragma once
// The device as its databases see it: its files and its serial number, which
// names the local copies of its files. The device object implements it, so the
// databases stand below the device and never see more of it.

#include <QString>
#include <memory>

class DeviceFiles;

class DatabaseDevice {
public:
  virtual ~DatabaseDevice() = default;

  virtual std::shared_ptr<DeviceFiles> Files() const = 0;
  virtual QString SerialNumber() const = 0;
};
