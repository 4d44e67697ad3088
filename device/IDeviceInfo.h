#pragma once
// What the program knows of a connected device beyond its files.

#include <QString>
#include <memory>
#include <vector>

class SupportedArtworkFormat;
using ArtworkFormatList = std::vector<std::shared_ptr<SupportedArtworkFormat>>;

class IDeviceInfo {
public:
  virtual ~IDeviceInfo() = default;
  virtual QString SerialNumber() const = 0;
  virtual QString Version() const = 0;
  virtual ArtworkFormatList SupportedPhotoFormats() const = 0;
  virtual ArtworkFormatList SupportedArtworkFormats() const = 0;
};
