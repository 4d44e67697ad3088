#pragma once
// Device information of an iPod mounted as a volume: it carries no serial
// number we can read, so each device object draws one of its own.

#include "IDeviceInfo.h"

class iPod;

class SysInfoDeviceInfo : public IDeviceInfo {
public:
  explicit SysInfoDeviceInfo(const std::shared_ptr<iPod>& device);

  QString SerialNumber() const override { return _serialNumber; }
  // Draws ten capital letters.
  virtual void Read();
  ArtworkFormatList SupportedPhotoFormats() const override { return _photoFormats; }
  ArtworkFormatList SupportedArtworkFormats() const override { return _artworkFormats; }

private:
  QString Version() const override { return QStringLiteral("1"); }

  QString _serialNumber;
  std::weak_ptr<iPod> _iPod;
  ArtworkFormatList _photoFormats;
  ArtworkFormatList _artworkFormats;
};
