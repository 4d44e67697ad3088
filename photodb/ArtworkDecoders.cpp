// Pixel decoders of the thumbnail files and their colour conversions.
//
// Every decoder reads the whole extent of its rendition first and refuses data
// that ends early: a picture is either complete or nil, never half black. The
// colour arithmetic is plain double precision in the written order; this file
// is compiled with -ffp-contract=off so no fused multiply-add changes a level.

#include "ArtworkHelper.h"

#include "BinaryStream.h"
#include "Cooperative.h"
#include "Picture.h"

#include <algorithm>
#include <cmath>

namespace {

using std::int32_t;
using std::int64_t;

void SetWhy(QString* why, const QString& text) {
  if (why) *why = text;
}

bool CheckSize(int32_t width, int32_t height, const char* decoder, QString* why) {
  if (width > 0 && height > 0) return true;
  SetWhy(why, QStringLiteral("%1: no picture of %2 x %3 pixels").arg(QLatin1String(decoder)).arg(width).arg(height));
  return false;
}

// Reads `extent` bytes at the stream's position; false (with the reason) when fewer remain.
bool ReadExtent(BinaryStream& stream, int64_t extent, const char* decoder, QByteArray& bytes, QString* why) {
  const int64_t start = stream.Position();
  bytes = stream.Read(extent);
  if (bytes.size() >= extent) return true;
  SetWhy(why, QStringLiteral("%1: pixel data at offset %2 ends early: expected %3 bytes, found %4")
                  .arg(QLatin1String(decoder))
                  .arg(start)
                  .arg(extent)
                  .arg(bytes.size()));
  return false;
}

inline std::uint8_t ByteAt(const QByteArray& bytes, int64_t i) { return static_cast<std::uint8_t>(bytes.constData()[i]); }

inline std::uint32_t BigEndian32(const QByteArray& bytes, int64_t i) {
  return (std::uint32_t{ByteAt(bytes, i)} << 24) | (std::uint32_t{ByteAt(bytes, i + 1)} << 16) |
         (std::uint32_t{ByteAt(bytes, i + 2)} << 8) | std::uint32_t{ByteAt(bytes, i + 3)};
}

// The conversion of a real to a 32-bit integer: toward zero.
inline int32_t ToInt(double value) { return static_cast<int32_t>(value); }

inline double Clamp01(double value) {
  if (value < 0) return 0;
  if (value > 1) return 1;
  return value;
}

// --- pixel format 3: two interlaced fields of U Y V Y groups ---

// The group of pixels x and x + 1 (x even) of row y, relative to the rendition's start.
inline int64_t GroupOffset(int64_t x, int64_t y, int64_t width, int64_t height) {
  if (y % 2 == 0) return (y / 2) * 2 * width + 2 * x;
  return width * height + ((y - 1) / 2) * 2 * width + 2 * x;
}

int64_t InterlacedExtent(int64_t width, int64_t height) {
  const int64_t lastX = (width - 1) / 2 * 2;
  const int64_t lastEvenRow = (height - 1) / 2 * 2;
  int64_t end = GroupOffset(lastX, lastEvenRow, width, height) + 4;
  if (height > 1) {
    const int64_t lastOddRow = height % 2 == 0 ? height - 1 : height - 2;
    end = std::max(end, GroupOffset(lastX, lastOddRow, width, height) + 4);
  }
  return end;
}

// --- pixel format 4: a luma plane and two quarter-size chroma planes ---

// Chroma sample offset of pixel (x, y) relative to the rendition's start, as
// the device lays it out: real arithmetic, then truncated to a position.
inline int64_t ChromaOffset(int64_t x, int64_t y, double width, double planeStart) {
  const double offset = std::floor(static_cast<double>(y) / 2) * (width / 2) + std::floor(static_cast<double>(x) / 2) +
                        planeStart;
  return static_cast<int64_t>(offset);
}

} // namespace

namespace ArtworkHelper {

QRgb YUV2RGB1067(double y, double u, double v) {
  const int32_t red = ToInt(y + (v - 128) * 1.370705);
  const int32_t green = ToInt((y - (v - 128) * 0.698001) - (u - 128) * 0.337633);
  const int32_t blue = ToInt(y + (u - 128) * 1.732446);
  const auto level = [](int32_t c) { return std::max(std::min(c, 255), 0); };
  return qRgb(level(red), level(green), level(blue));
}

QRgb YUV2RGB1019(double y, double u, double v) {
  const double yc = (y - 0.5) * 2;
  const double uc = (u - 0.5) * 2;
  const double vc = (v - 0.5) * 2;
  const double red = (yc * 1.0 + vc * 1.403) / 2 + 0.5;
  const double green = ((yc * 1.0 - uc * 0.344) - vc * 0.714) / 2 + 0.5;
  const double blue = (yc * 1.0 + uc * 1.77) / 2 + 0.5;
  return qRgb(ToInt(Clamp01(red) * 255), ToInt(Clamp01(green) * 255), ToInt(Clamp01(blue) * 255));
}

QRgb CLCL2RGBEven(int32_t group) {
  const auto g = static_cast<std::uint32_t>(group);
  return YUV2RGB1019(((g >> 16) & 0xFF) / 255.0, ((g >> 24) & 0xFF) / 255.0, ((g >> 8) & 0xFF) / 255.0);
}

QRgb CLCL2RGBOdd(int32_t group) {
  const auto g = static_cast<std::uint32_t>(group);
  return YUV2RGB1019((g & 0xFF) / 255.0, ((g >> 24) & 0xFF) / 255.0, ((g >> 8) & 0xFF) / 255.0);
}

std::shared_ptr<Picture> String1081RGB555ToPicture(const QByteArray& bytes, QString* why) {
  // Decoded in memory: a temporary file adds nothing but a file left behind on failure.
  return Picture::FromData(bytes, why);
}

std::shared_ptr<Picture> String3008RGB555ToPicture(BinaryStream& stream, int32_t width, int32_t height, QString* why) {
  static constexpr const char* kName = "RGB555";
  QByteArray bytes;
  if (!CheckSize(width, height, kName, why) || !ReadExtent(stream, int64_t{2} * width * height, kName, bytes, why))
    return nullptr;
  auto picture = std::make_shared<Picture>(width, height);
  int64_t i = 0;
  for (int32_t y = 0; y < height; ++y) {
    QRgb* row = picture->Row(y);
    for (int32_t x = 0; x < width; ++x, i += 2) {
      const unsigned v = ByteAt(bytes, i) | (unsigned{ByteAt(bytes, i + 1)} << 8);
      row[x] = qRgb(((v & 0x7C00) >> 10) << 3, ((v & 0x03E0) >> 5) << 3, (v & 0x001F) << 3);
      platform::Yield();
    }
    platform::Yield();
  }
  return picture;
}

std::shared_ptr<Picture> String1019ToPicture(BinaryStream& stream, int32_t width, int32_t height, QString* why) {
  static constexpr const char* kName = "YUV422 interlaced";
  QByteArray bytes;
  if (!CheckSize(width, height, kName, why) || !ReadExtent(stream, InterlacedExtent(width, height), kName, bytes, why))
    return nullptr;
  auto picture = std::make_shared<Picture>(width, height);
  for (int32_t y = 0; y < height; ++y) {
    QRgb* row = picture->Row(y);
    for (int32_t x = 0; x < width; x += 2) {
      const auto group = static_cast<int32_t>(BigEndian32(bytes, GroupOffset(x, y, width, height)));
      row[x] = CLCL2RGBEven(group);
      // An odd width has no second pixel in its last group.
      if (x + 1 < width) row[x + 1] = CLCL2RGBOdd(group);
      platform::Yield();
    }
    platform::Yield();
  }
  return picture;
}

std::shared_ptr<Picture> String1067ToPicture(BinaryStream& stream, int32_t width, int32_t height, QString* why) {
  static constexpr const char* kName = "YUV420 planar";
  if (!CheckSize(width, height, kName, why)) return nullptr;
  const int64_t n = int64_t{width} * height;
  const double uStart = static_cast<double>(n);
  const double vStart = uStart + uStart / 4;
  const int64_t extent = std::max(n, ChromaOffset(width - 1, height - 1, width, vStart) + 1);
  QByteArray bytes;
  if (!ReadExtent(stream, extent, kName, bytes, why)) return nullptr;
  auto picture = std::make_shared<Picture>(width, height);
  int64_t i = 0;
  for (int32_t y = 0; y < height; ++y) {
    QRgb* row = picture->Row(y);
    for (int32_t x = 0; x < width; ++x, ++i) {
      const double u = ByteAt(bytes, ChromaOffset(x, y, width, uStart));
      const double v = ByteAt(bytes, ChromaOffset(x, y, width, vStart));
      row[x] = YUV2RGB1067(ByteAt(bytes, i), u, v);
      platform::Yield();
    }
  }
  return picture;
}

std::shared_ptr<Picture> String1081RGB555ToPicture(const QByteArray& bytes) {
  return String1081RGB555ToPicture(bytes, nullptr);
}

std::shared_ptr<Picture> String3008RGB555ToPicture(BinaryStream& stream, int32_t width, int32_t height) {
  return String3008RGB555ToPicture(stream, width, height, nullptr);
}

std::shared_ptr<Picture> String1019ToPicture(BinaryStream& stream, int32_t width, int32_t height) {
  return String1019ToPicture(stream, width, height, nullptr);
}

std::shared_ptr<Picture> String1067ToPicture(BinaryStream& stream, int32_t width, int32_t height) {
  return String1067ToPicture(stream, width, height, nullptr);
}

bool RGB565IsBigEndian(std::uint32_t formatId) { return formatId == 1013 || formatId == 1023; }

std::shared_ptr<Picture> RGB565ToPicture(const QByteArray& bytes, int32_t width, int32_t height, bool bigEndian,
                                         QString* why) {
  static constexpr const char* kName = "RGB565";
  if (!CheckSize(width, height, kName, why)) return nullptr;
  const int64_t extent = int64_t{2} * width * height;
  if (bytes.size() < extent) {
    SetWhy(why, QStringLiteral("RGB565: expected %1 bytes, found %2").arg(extent).arg(bytes.size()));
    return nullptr;
  }
  auto picture = std::make_shared<Picture>(width, height);
  const int high = bigEndian ? 0 : 1;
  int64_t i = 0;
  for (int32_t y = 0; y < height; ++y) {
    QRgb* row = picture->Row(y);
    for (int32_t x = 0; x < width; ++x, i += 2) {
      const unsigned v = (unsigned{ByteAt(bytes, i + high)} << 8) | ByteAt(bytes, i + 1 - high);
      row[x] = qRgb(((v >> 11) & 0x1F) << 3, ((v >> 5) & 0x3F) << 2, (v & 0x1F) << 3);
      platform::Yield();
    }
    platform::Yield();
  }
  return picture;
}

} // namespace ArtworkHelper
