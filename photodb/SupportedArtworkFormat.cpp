/*
 * Builds a format record three ways: from the id alone, with width and height looked up in the
 * artwork dimension table, which may also overwrite the pixel format; the same plus a block size;
 * or with a given size that bypasses the table.
 */
#include "SupportedArtworkFormat.h"

#include "ArtworkDimensions.h"

SupportedArtworkFormat::SupportedArtworkFormat(std::uint32_t formatId, GlobalEnums::PixelFormat pixelFormat)
    : _pixelFormat(pixelFormat), _formatId(formatId) {
  bool verified = false;
  ArtworkHelper::GetArtworkDimensions(formatId, _width, _height, _pixelFormat, verified);
}

SupportedArtworkFormat::SupportedArtworkFormat(std::uint32_t formatId, GlobalEnums::PixelFormat pixelFormat,
                                               std::uint32_t blockSize)
    : SupportedArtworkFormat(formatId, pixelFormat) {
  // Delegating runs the table lookup first, so only the block size is added here.
  _iThmbBlockSize = blockSize;
}

SupportedArtworkFormat::SupportedArtworkFormat(std::uint32_t formatId, GlobalEnums::PixelFormat pixelFormat,
                                               std::uint32_t width, std::uint32_t height)
    : _pixelFormat(pixelFormat), _formatId(formatId), _height(height), _width(width) {}
