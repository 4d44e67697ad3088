#pragma once
// The pixel rules of the thumbnail files on bytes in memory: the stored layouts,
// the colour conversions, and the full-range planes a JPEG encoder takes. The
// pixel decoders and the export's workers share them, so a photo gets the very
// same colours whichever way it is turned into a picture.

#include <cstddef>
#include <cstdint>

namespace ArtworkPixels {

// A pixel 0xffRRGGBB, as a picture's 32-bit RGB rows hold it.
using Rgb = std::uint32_t;

enum class Layout {
  RGB555,           // 16-bit little-endian words, 5 bits per channel, top bit unused
  YUV422Interlaced, // two fields (even rows, then odd rows) of U Y V Y groups
  YUV420Planar,     // a luma plane, then quarter-size U and V planes
  RGB565Little,     // 16-bit words, 5-6-5, little-endian
  RGB565Big,        // the same, big-endian
};

// Bytes a rendition of `layout` and this size occupies from its start; both
// sizes must be positive.
std::int64_t Extent(Layout layout, std::int32_t width, std::int32_t height);

// Writes the 0xffRRGGBB pixels of a rendition whose `Extent` bytes start at
// `bytes` into rows of `stride` pixels at `out`. With `yieldPerRow` the running
// fiber may give way after each row.
void ToRgb(Layout layout, const std::uint8_t* bytes, std::int32_t width, std::int32_t height, Rgb* out,
           std::ptrdiff_t stride, bool yieldPerRow);

// True for the YUV layouts at sizes whose chroma is a whole quarter of the
// luma, and for the 16-bit layouts at even heights and widths in whole blocks
// of 16.
bool HasJpegPlanes(Layout layout, std::int32_t width, std::int32_t height);
// The full-range JFIF planes of such a rendition, 4:2:0: luma width x height,
// each chroma plane width/2 x height/2. The video-range levels are scaled by
// table, so a JPEG decoder gives back the colours of ToRgb within rounding;
// the 16-bit layouts give the planes a JPEG encoder makes of ToRgb's pixels,
// and so the same file.
void ToJpegPlanes(Layout layout, const std::uint8_t* bytes, std::int32_t width, std::int32_t height,
                  std::uint8_t* luma, std::uint8_t* blue, std::uint8_t* red);

// Whether the conversions use the processor's 256-bit vectors where it has
// them (the default). Tests turn them off to check the narrower forms too.
void UseWideVectors(bool use);
// True while they are used.
bool WideVectors();

// ITU-R BT.601 video range (luma 16..235, colour differences 16..240 around
// 128) to RGB, in double precision, rounded to nearest and clamped to 0..255.
Rgb VideoRangeToRgb(double y, double u, double v);

} // namespace ArtworkPixels
