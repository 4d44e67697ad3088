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

} // namespace ArtworkHelper
