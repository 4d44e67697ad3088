#pragma once
// A format id with its size and pixel format, as device information declares them.

#include "GlobalEnums.h"

#include <cstdint>

class SupportedArtworkFormat {
public:
  // Size from the table; the table's pixel format wins for an id it holds.
  SupportedArtworkFormat(std::uint32_t formatId, GlobalEnums::PixelFormat pixelFormat);
  SupportedArtworkFormat(std::uint32_t formatId, GlobalEnums::PixelFormat pixelFormat, std::uint32_t blockSize);
  // The values as given, without the table.
  SupportedArtworkFormat(std::uint32_t formatId, GlobalEnums::PixelFormat pixelFormat, std::uint32_t width,
                         std::uint32_t height);

  std::uint32_t FormatId() const { return _formatId; }
  std::uint32_t Width() const { return _width; }
  std::uint32_t Height() const { return _height; }

  bool VideoOnly = false;
  GlobalEnums::PixelFormat _pixelFormat;

private:
  std::uint32_t _formatId = 0;
  std::uint32_t _height = 0;
  std::uint32_t _width = 0;
  std::uint32_t _iThmbBlockSize = 0;
};
