#pragma once
// How large a picture decoded from an image file may be, and how large its
// file must be to hold it: every decoder of image files (Qt's readers behind
// Picture, TurboJPEG in the export) asks before it decodes a pixel. Plain
// numbers: the headless road asks without Qt Gui.

#include <QSize>
#include <QString>
#include <cstdint>

namespace ImageLimits {

// 8192 x 8192, 256 MiB of decoded pixels, as many as the allocation limit
// holds: full-resolution renditions are the user's own camera originals (24
// megapixels and more), far larger than the format table's sizes.
constexpr std::int64_t MaxDecodedPixels = std::int64_t{8192} * 8192;
// Pixels one byte of file can stand for: a uniform JPEG of libjpeg holds
// about 85 per byte, the deflate stream of a 1-bit PNG at most about 8,300.
constexpr std::int64_t MaxJpegPixelsPerByte = 512;
constexpr std::int64_t MaxPngPixelsPerByte = 16384;
// Largest picture decoded, in megabytes of 32-bit pixels.
constexpr int AllocationLimitMB = 256;

// Whether a picture whose header claims `size` can be what `bytes` bytes of
// `format` ("jpeg" or "png") hold; false with the reason otherwise.
bool PlausibleSize(const QSize& size, qsizetype bytes, const char* format, QString* why = nullptr);

} // namespace ImageLimits
