// Pixel decoders of the thumbnail files.
//
// Every decoder reads the whole extent of its rendition first and refuses data
// that ends early: a picture is either complete or nil, never half black. The
// pixels themselves follow the rules of ArtworkPixels. A decoder gives way to
// other threads once per row: with the pixels already in memory a row takes
// microseconds, while a yield per pixel cost more than the colour conversion.

#include "ArtworkHelper.h"
#include "ArtworkPixels.h"
#include "BinaryStream.h"
#include "Picture.h"

#include <cstring>

namespace {

using ArtworkPixels::Layout;
using std::int32_t;
using std::int64_t;

void SetWhy(QString* why, const QString& text) {
  if (why) *why = text;
}

bool CheckSize(int32_t width, int32_t height, const char* decoder, QString* why) {
  if (width > 0 && height > 0) return true;
  SetWhy(
      why,
      QStringLiteral("%1: no picture of %2 x %3 pixels").arg(QLatin1String(decoder)).arg(width).arg(height));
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

// A picture whose every pixel the caller sets; nil (with the reason) above the
// size the runtime allows for a picture.
std::shared_ptr<Picture> NewPicture(int32_t width, int32_t height, QString* why) {
  if (int64_t{width} * height * 4 <= int64_t{Picture::AllocationLimitMB} * 1024 * 1024) {
    QImage image(width, height, QImage::Format_RGB32);
    if (!image.isNull()) return std::make_shared<Picture>(std::move(image));
  }
  SetWhy(why, QStringLiteral("no memory for a picture of %1 x %2 pixels").arg(width).arg(height));
  return nullptr;
}

std::shared_ptr<Picture> Decode(Layout layout, const QByteArray& bytes, int32_t width, int32_t height,
                                QString* why) {
  auto picture = NewPicture(width, height, why);
  if (!picture) return nullptr;
  ArtworkPixels::ToRgb(layout, reinterpret_cast<const std::uint8_t*>(bytes.constData()), width, height,
                       picture->Row(0), picture->Image().bytesPerLine() / 4, true);
  return picture;
}

std::shared_ptr<Picture> DecodeStream(Layout layout, const char* name, BinaryStream& stream, int32_t width,
                                      int32_t height, QString* why) {
  QByteArray bytes;
  if (!CheckSize(width, height, name, why) ||
      !ReadExtent(stream, ArtworkPixels::Extent(layout, width, height), name, bytes, why))
    return nullptr;
  return Decode(layout, bytes, width, height, why);
}

QRgb GroupPixel(int32_t group, int lumaShift) {
  const auto g = static_cast<std::uint32_t>(group);
  return ArtworkHelper::YUV2RGB1019((g >> lumaShift) & 0xFF, (g >> 24) & 0xFF, (g >> 8) & 0xFF);
}

// Moves `i` from the start of entropy-coded data to the marker after it, 0xFF
// by 0xFF: a 0xFF there is followed by 0x00 (a stuffed byte) or a restart
// marker. False when the data ends first.
bool SkipScan(const std::uint8_t* p, int64_t n, int64_t& i) {
  while (i + 1 < n) {
    const auto* ff =
        static_cast<const std::uint8_t*>(std::memchr(p + i, 0xFF, static_cast<std::size_t>(n - i - 1)));
    if (!ff) return false;
    i = ff - p;
    const std::uint8_t next = p[i + 1];
    if (next != 0x00 && (next < 0xD0 || next > 0xD7)) return true;
    i += 2;
  }
  return false;
}

} // namespace

namespace ArtworkHelper {

QRgb YUV2RGB1067(double y, double u, double v) {
  return ArtworkPixels::VideoRangeToRgb(y, u, v);
}

QRgb YUV2RGB1019(double y, double u, double v) {
  return ArtworkPixels::VideoRangeToRgb(y, u, v);
}

QRgb CLCL2RGBEven(int32_t group) {
  return GroupPixel(group, 16);
}

QRgb CLCL2RGBOdd(int32_t group) {
  return GroupPixel(group, 0);
}

std::shared_ptr<Picture> String1081RGB555ToPicture(const QByteArray& bytes, QString* why) {
  // Decoded in memory: a temporary file adds nothing but a file left behind on failure.
  if (bytes.startsWith("\xFF\xD8\xFF") && !JpegReachesItsEnd(bytes)) {
    SetWhy(why, QStringLiteral("the JPEG picture ends before its end marker"));
    return nullptr;
  }
  return Picture::FromData(bytes, why);
}

std::shared_ptr<Picture> String3008RGB555ToPicture(BinaryStream& stream, int32_t width, int32_t height,
                                                   QString* why) {
  return DecodeStream(Layout::RGB555, "RGB555", stream, width, height, why);
}

std::shared_ptr<Picture> String1019ToPicture(BinaryStream& stream, int32_t width, int32_t height,
                                             QString* why) {
  return DecodeStream(Layout::YUV422Interlaced, "YUV422 interlaced", stream, width, height, why);
}

std::shared_ptr<Picture> String1067ToPicture(BinaryStream& stream, int32_t width, int32_t height,
                                             QString* why) {
  return DecodeStream(Layout::YUV420Planar, "YUV420 planar", stream, width, height, why);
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

bool RGB565IsBigEndian(std::uint32_t formatId) {
  return formatId == 1013 || formatId == 1023;
}

std::shared_ptr<Picture> RGB565ToPicture(const QByteArray& bytes, int32_t width, int32_t height,
                                         bool bigEndian, QString* why) {
  static constexpr const char* kName = "RGB565";
  if (!CheckSize(width, height, kName, why)) return nullptr;
  const Layout layout = bigEndian ? Layout::RGB565Big : Layout::RGB565Little;
  const int64_t extent = ArtworkPixels::Extent(layout, width, height);
  if (bytes.size() < extent) {
    SetWhy(why, QStringLiteral("RGB565: expected %1 bytes, found %2").arg(extent).arg(bytes.size()));
    return nullptr;
  }
  return Decode(layout, bytes, width, height, why);
}

// The JPEG reader gives a picture for a file cut short, grey below the cut.
// Walks the marker segments and the entropy-coded scans (where 0xFF is followed
// by 0x00 or a restart marker) to the end-of-image marker.
std::int64_t JpegLength(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
  const int64_t n = bytes.size();
  int64_t i = 2;
  while (i + 1 < n) {
    if (p[i] != 0xFF) return -1;
    const std::uint8_t marker = p[i + 1];
    if (marker == 0xD9) return i + 2;
    if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += marker == 0xFF ? 1 : 2;
      continue;
    }
    if (i + 3 >= n) return -1;
    const int64_t length = (int64_t{p[i + 2]} << 8) | p[i + 3];
    if (length < 2) return -1;
    i += 2 + length;
    if (marker == 0xDA && !SkipScan(p, n, i)) return -1;
  }
  return -1;
}

bool JpegReachesItsEnd(const QByteArray& bytes) {
  return JpegLength(bytes) >= 0;
}

} // namespace ArtworkHelper
