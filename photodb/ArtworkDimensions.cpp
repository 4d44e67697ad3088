// The sizes and layouts of the format ids the devices use.
#include "ArtworkDimensions.h"

#include <array>

namespace ArtworkHelper {
namespace {

// One row of the table: the size and pixel layout that a format id stands for, and whether that
// row is marked as checked, which the lookup passes on as verified.
struct FormatEntry {
  std::uint32_t Id;
  std::uint32_t Width;
  std::uint32_t Height;
  GlobalEnums::PixelFormat Format;
  bool Verified;
};

using PF = GlobalEnums::PixelFormat;
// Short names keep each row of the table on one line.
constexpr PF kFull = PF::FullResolution;
constexpr PF kFile = PF::ImageFileData;
constexpr PF k555 = PF::RGB555;

// Searched front to back by id, so if an id appeared twice only its first row would count; for
// example, 3008 gives 640 x 480 RGB555 with verified true, and 1009 gives 42 x 30 image-file data
// with verified false.
constexpr std::array<FormatEntry, 43> kFormats{{
    {1, 2000, 2000, kFull, true},     {1009, 42, 30, kFile, false},
    {1013, 220, 176, kFile, false},   {1015, 130, 88, kFile, false},
    {1016, 140, 140, kFile, false},   {1017, 56, 56, kFile, false},
    {1019, 720, 480, PF::YUV422Interlaced, true},
    {1023, 176, 132, kFile, false},   {1024, 320, 240, kFile, false},
    {1027, 100, 100, kFile, false},   {1028, 100, 100, kFile, false},
    {1029, 200, 200, kFile, false},   {1031, 42, 42, kFile, false},
    {1032, 42, 37, kFile, false},     {1036, 50, 41, kFile, false},
    {1055, 128, 128, kFile, false},   {1056, 80, 80, kFile, false},
    {1060, 320, 320, kFile, false},   {1061, 56, 55, kFile, false},
    {1062, 56, 56, kFile, false},     {1066, 64, 64, kFile, false},
    {1067, 720, 480, PF::YUV420Planar, false},
    {1068, 128, 128, kFile, false},   {1071, 240, 240, kFile, false},
    {1073, 50, 50, kFile, false},     {1074, 50, 50, kFile, false},
    {1078, 80, 80, kFile, false},     {1079, 80, 80, kFile, false},
    {1081, 640, 480, kFile, false},   {1084, 240, 240, kFile, false},
    {1087, 384, 384, kFile, false},   {3001, 256, 256, k555, false},
    {3002, 128, 128, k555, false},    {3003, 64, 64, k555, false},
    {3004, 56, 55, k555, false},      {3005, 320, 320, k555, false},
    {3006, 55, 55, k555, false},      {3007, 88, 88, k555, false},
    {3008, 640, 480, k555, true},     {3009, 160, 120, k555, false},
    {3011, 80, 79, k555, false},      {3111, 160, 120, k555, false},
    {4005, 1000, 1000, kFull, true},
}};

} // namespace

void GetArtworkDimensions(std::uint32_t formatId, std::uint32_t& width, std::uint32_t& height,
                          GlobalEnums::PixelFormat& pixelFormat, bool& verified) {
  // Cleared first so that an id not in the table leaves verified false, while width, height and
  // format stay as the caller passed them.
  verified = false;
  for (const FormatEntry& entry : kFormats) {
    if (entry.Id != formatId) continue;
    width = entry.Width;
    height = entry.Height;
    pixelFormat = entry.Format;
    verified = entry.Verified;
    return;
  }
}

} // namespace ArtworkHelper
