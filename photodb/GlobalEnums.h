#pragma once
// Enumerations of the device databases.

#include <cstdint>

namespace GlobalEnums {

// Data layout of one stored rendition in its thumbnail file. Values outside
// 0..4 can come from a file and have no decoder. A byte: every rendition of a
// photo library holds one.
enum class PixelFormat : std::uint8_t {
  FullResolution = 0,
  ImageFileData = 1,
  RGB555 = 2,
  YUV422Interlaced = 3,
  YUV420Planar = 4,
};

enum class MHSDArtworkSectionType : std::int32_t {
  ImageListSection = 1,
  AlbumListSection = 2,
  FileListSection = 3,
};

} // namespace GlobalEnums
