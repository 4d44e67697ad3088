#pragma once
// Device information of a phone: the serial number and system version it
// reported when it connected, copied once.

#include <IDeviceInfo.h>

class iPhone;

class iPhoneDeviceInfo : public IDeviceInfo {
public:
  // NilObjectException without a phone.
  explicit iPhoneDeviceInfo(const std::shared_ptr<iPhone>& phone);

  QString SerialNumber() const override { return _serial; }
  // The phone's product version, such as "4.2.1".
  QString Version() const override { return _version; }
  ArtworkFormatList SupportedPhotoFormats() const override { return _photoFormats; }
  ArtworkFormatList SupportedArtworkFormats() const override { return _artworkFormats; }

private:
  QString _serial;
  QString _version;
  ArtworkFormatList _photoFormats;
  ArtworkFormatList _artworkFormats;
};
