/*
 * Turns one rendition's bytes into a JPEG or PNG file held in memory; which of the two is fixed at
 * construction. Encode picks a path from the rendition's pixel format. Image files go through the
 * JPEG codec when they are JPEG and through the installed image-file codec otherwise. Raw layouts
 * are converted by ArtworkPixels, and image-file data that holds no file is read as 5-6-5 pixels.
 * Every path ends in the JPEG encoder or the PNG writer, and Data and Size read whichever output
 * was chosen. The pixel and plane buffers are reused from photo to photo until Trim frees the
 * large ones.
 */
#include "RenditionEncoder.h"

#include "ArtworkBytes.h"
#include "ArtworkPixels.h"
#include "ImageFileCodec.h"

#include <ImageLimits.h>
#include <QtEndian>

namespace {

using ArtworkPixels::Layout;
using GlobalEnums::PixelFormat;
using std::int64_t;
using std::uint8_t;

void SetWhy(QString* why, const QString& text) {
  if (why) *why = text;
}

const uint8_t* Bytes(const QByteArray& data) {
  return reinterpret_cast<const uint8_t*>(data.constData());
}

bool IsJpeg(const QByteArray& data) {
  return data.startsWith("\xFF\xD8\xFF");
}

bool IsPng(const QByteArray& data) {
  return data.startsWith("\x89PNG\r\n\x1A\n");
}

// Pictures above the runtime's limit are refused before any pixel is decoded.
bool FitsInMemory(int64_t width, int64_t height, QString* why) {
  // The product is taken in 64 bits, so a large width and height cannot wrap; zero or negative
  // sizes are refused too.
  if (width > 0 && height > 0 && width * height * 4 <= int64_t{ImageLimits::AllocationLimitMB} * 1024 * 1024)
    return true;
  SetWhy(why, QStringLiteral("no picture of %1 x %2 pixels").arg(width).arg(height));
  return false;
}

// The start-of-frame markers run from C0 to CF, except C4, C8 and CC, which JPEG gives to other
// segments.
bool IsStartOfFrame(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

QSize JpegSize(const QByteArray& data) {
  const uint8_t* p = Bytes(data);
  const int64_t n = data.size();
  // Walks the marker segments from just after the two-byte start-of-image marker. It stops when
  // fewer than nine bytes remain at i or when the byte at i is no marker prefix.
  for (int64_t i = 2; i + 8 < n && p[i] == 0xFF;) {
    const uint8_t marker = p[i + 1];
    // A run of FF bytes before a marker is fill, skipped one byte at a time.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    // In a frame header the height sits at offset 5 and the width at offset 7, after the length
    // and precision; QSize takes the width first.
    if (IsStartOfFrame(marker))
      return QSize(qFromBigEndian<quint16>(p + i + 7), qFromBigEndian<quint16>(p + i + 5));
    if (marker == 0xDA || marker == 0xD9) break;
    // The segment length counts its own two bytes but not the marker's two, hence the added 2.
    i += 2 + qFromBigEndian<quint16>(p + i + 2);
  }
  return {};
}

Layout LayoutOf(PixelFormat format) {
  // Encode only calls this for RGB555 and the two YUV formats, so the default case serves RGB555.
  switch (format) {
  case PixelFormat::YUV422Interlaced:
    return Layout::YUV422Interlaced;
  case PixelFormat::YUV420Planar:
    return Layout::YUV420Planar;
  default:
    return Layout::RGB555;
  }
}

const char* NameOf(Layout layout) {
  switch (layout) {
  case Layout::RGB555:
    return "RGB555";
  case Layout::YUV422Interlaced:
    return "YUV422 interlaced";
  case Layout::YUV420Planar:
    return "YUV420 planar";
  // Both 5-6-5 byte orders share one name in messages.
  case Layout::RGB565Little:
  case Layout::RGB565Big:
    break;
  }
  return "RGB565";
}

} // namespace

RenditionEncoder::RenditionEncoder(Output output) : _output(output) {}

const std::uint8_t* RenditionEncoder::Data() const {
  return _output == Output::Jpeg ? _jpeg.Data() : reinterpret_cast<const uint8_t*>(_png.constData());
}

std::size_t RenditionEncoder::Size() const {
  return _output == Output::Jpeg ? _jpeg.Size() : static_cast<std::size_t>(_png.size());
}

bool RenditionEncoder::Encode(const RenditionFacts& facts, const QByteArray& data, QString* why) {
  // Each listed format returns from its case; any other format falls through to the message below.
  switch (facts.Format) {
  case PixelFormat::FullResolution:
    return EncodeImageFile(data, why);
  case PixelFormat::ImageFileData:
    return EncodeImageFileOrRgb565(facts, data, why);
  case PixelFormat::RGB555:
  case PixelFormat::YUV422Interlaced:
  case PixelFormat::YUV420Planar:
    return EncodeRawLayout(LayoutOf(facts.Format), facts.Width, facts.Height, data, why);
  }
  SetWhy(why, QStringLiteral("pixel format %1 has no decoder").arg(static_cast<int>(facts.Format)));
  return false;
}

// Image-file renditions that hold no image file are raw 5-6-5 pixels on many
// devices; they are read so whenever there are enough bytes for the table's size.
bool RenditionEncoder::EncodeImageFileOrRgb565(const RenditionFacts& facts, const QByteArray& data,
                                               QString* why) {
  // Two bytes per pixel: a table size of 100 x 100 needs at least 20000 bytes to be read as raw
  // pixels.
  const int64_t rawSize = int64_t{2} * facts.Width * facts.Height;
  const bool enoughForRaw = facts.Width > 0 && facts.Height > 0 && data.size() >= rawSize;
  if (IsJpeg(data) || IsPng(data)) {
    // Raw pixels can begin like an image file too.
    if (EncodeImageFile(data, why)) return true;
    // A file that fails to encode still gets the raw reading when there are enough bytes;
    // otherwise the file's error in why stands.
    if (!enoughForRaw) return false;
  } else if (!enoughForRaw) {
    SetWhy(why, QStringLiteral("neither a JPEG or PNG picture nor %1 bytes of raw pixels (found %2)")
                    .arg(rawSize)
                    .arg(data.size()));
    return false;
  }
  // The format id alone decides the byte order of the 5-6-5 pixels.
  const Layout raw =
      ArtworkHelper::RGB565IsBigEndian(facts.FormatId) ? Layout::RGB565Big : Layout::RGB565Little;
  return EncodeRawLayout(raw, facts.Width, facts.Height, data, why);
}

bool RenditionEncoder::EncodeRawLayout(Layout layout, int width, int height, const QByteArray& data,
                                       QString* why) {
  // The size is checked first, so Extent and the buffers below only see sizes within the limit.
  if (!FitsInMemory(width, height, why)) return false;
  const int64_t extent = ArtworkPixels::Extent(layout, width, height);
  if (data.size() < extent) {
    SetWhy(why, QStringLiteral("%1: pixel data ends early: expected %2 bytes, found %3")
                    .arg(QLatin1String(NameOf(layout)))
                    .arg(extent)
                    .arg(data.size()));
    return false;
  }
  // Where ArtworkPixels gives JPEG planes for this layout and size, the conversion to four-byte
  // pixels is skipped; PNG output and other layouts go through full pixels.
  if (_output == Output::Jpeg && ArtworkPixels::HasJpegPlanes(layout, width, height)) {
    uint8_t* planes[3];
    if (!Planes(width, height, planes, why)) return false;
    ArtworkPixels::ToJpegPlanes(layout, Bytes(data), width, height, planes[0], planes[1], planes[2]);
    return _jpeg.EncodePlanes(planes[0], planes[1], planes[2], width, height, why);
  }
  uint8_t* pixels = Pixels(width, height, why);
  if (!pixels) return false;
  // The row stride given is width pixels, which matches the width * 4 bytes per row handed to
  // EncodePixels.
  ArtworkPixels::ToRgb(layout, Bytes(data), width, height, reinterpret_cast<ArtworkPixels::Rgb*>(pixels),
                       width, false);
  return EncodePixels(pixels, width, width * 4, height, why);
}

bool RenditionEncoder::EncodeImageFile(const QByteArray& data, QString* why) {
  // Anything that does not start like a JPEG, PNG included, goes to the installed codec.
  return IsJpeg(data) ? EncodeJpegFile(data, why) : EncodeWithQt(data, why);
}

bool RenditionEncoder::EncodeJpegFile(const QByteArray& data, QString* why) {
  // A JPEG cut short is refused here, before any decoding.
  if (!ArtworkHelper::JpegReachesItsEnd(data)) {
    SetWhy(why, QStringLiteral("the JPEG picture ends before its end marker"));
    return false;
  }
  JpegCodec::Header header;
  // A header the JPEG codec cannot read is left to Qt's reader.
  if (!_jpeg.ReadHeader(Bytes(data), data.size(), header, why)) return EncodeWithQt(data, why);
  // Both the size against the file's length and the memory limit are checked before any buffer is
  // sized.
  if (!ImageLimits::PlausibleSize(QSize(header.Width, header.Height), data.size(), "jpeg", why) ||
      !FitsInMemory(header.Width, header.Height, why))
    return false;
  // Same planes in and out: no colour conversion either way.
  if (_output == Output::Jpeg && header.Planes420) {
    uint8_t* planes[3];
    if (!Planes(header.Width, header.Height, planes, why)) return false;
    if (_jpeg.DecodeToPlanes(Bytes(data), data.size(), header, planes[0], planes[1], planes[2], nullptr))
      return _jpeg.EncodePlanes(planes[0], planes[1], planes[2], header.Width, header.Height, why);
  } else if (uint8_t* pixels = Pixels(header.Width, header.Height, why)) {
    if (_jpeg.DecodeToBgrx(Bytes(data), data.size(), header, pixels, nullptr))
      return EncodePixels(pixels, header.Width, header.Width * 4, header.Height, why);
  } else {
    // Only a failed pixel allocation returns here; a failed decode in either branch falls through
    // to Qt's reader below.
    return false;
  }
  // What TurboJPEG refuses (CMYK, for one) Qt's reader may still take.
  return EncodeWithQt(data, why);
}

bool RenditionEncoder::EncodeWithQt(const QByteArray& data, QString* why) {
  // Get returns null, with its reason in why, when no codec can be had; the pixels are encoded
  // from inside the callback, while the decoded image still exists.
  const ImageFileCodec* codec = ImageFileCodec::Get(why);
  return codec && codec->Decode(
                      data,
                      [&](const std::uint8_t* pixels, int width, int stride, int height) {
                        return EncodePixels(pixels, width, stride, height, why);
                      },
                      why);
}

bool RenditionEncoder::EncodePixels(const std::uint8_t* pixels, int width, int stride, int height,
                                    QString* why) {
  // JPEG output encodes the four-byte pixels directly; PNG output goes through the codec into
  // _png.
  if (_output == Output::Jpeg) return _jpeg.EncodeBgrx(pixels, width, stride, height, why);
  const ImageFileCodec* codec = ImageFileCodec::Get(why);
  return codec && codec->EncodePng(pixels, width, stride, height, _png, why);
}

std::uint8_t* RenditionEncoder::Pixels(int width, int height, QString* why) {
  // Four bytes per pixel, so 640 x 480 needs 1228800 bytes. The buffer only grows, so a later,
  // smaller photo reuses it.
  const std::size_t size = std::size_t(width) * std::size_t(height) * 4;
  try {
    if (_pixels.size() < size) _pixels.resize(size);
  } catch (const std::bad_alloc&) {
    SetWhy(why, QStringLiteral("no memory for a picture of %1 x %2 pixels").arg(width).arg(height));
    return nullptr;
  }
  return _pixels.data();
}

bool RenditionEncoder::Planes(int width, int height, std::uint8_t* planes[3], QString* why) {
  // One buffer holds all three planes back to back; the pointers below split it by the codec's
  // plane sizes.
  const std::size_t sizes[3] = {JpegCodec::PlaneSize(0, width, height),
                                JpegCodec::PlaneSize(1, width, height),
                                JpegCodec::PlaneSize(2, width, height)};
  try {
    if (_planes.size() < sizes[0] + sizes[1] + sizes[2]) _planes.resize(sizes[0] + sizes[1] + sizes[2]);
  } catch (const std::bad_alloc&) {
    SetWhy(why, QStringLiteral("no memory for a picture of %1 x %2 pixels").arg(width).arg(height));
    return false;
  }
  planes[0] = _planes.data();
  planes[1] = planes[0] + sizes[0];
  planes[2] = planes[1] + sizes[1];
  return true;
}

void RenditionEncoder::Trim(std::size_t keep) {
  // A buffer whose capacity exceeds keep is freed outright by swapping with an empty one, not
  // shrunk to keep; smaller buffers stay for reuse.
  if (_pixels.capacity() > keep) std::vector<uint8_t>().swap(_pixels);
  if (_planes.capacity() > keep) std::vector<uint8_t>().swap(_planes);
  if (static_cast<std::size_t>(_png.capacity()) > keep) _png = QByteArray();
  _jpeg.Trim(keep);
}

QSize RenditionEncoder::ImageFileSize(const QByteArray& data) {
  // Reads the size from the file's header without decoding anything; an invalid QSize means the
  // size is not known.
  if (IsJpeg(data)) return JpegSize(data);
  // PNG's IHDR chunk holds the width at byte 16 and the height at byte 20, big-endian; the top bit
  // is masked off so both stay non-negative ints.
  if (IsPng(data) && data.size() >= 24)
    return QSize(int(qFromBigEndian<quint32>(Bytes(data) + 16) & 0x7FFFFFFF),
                 int(qFromBigEndian<quint32>(Bytes(data) + 20) & 0x7FFFFFFF));
  return {};
}

std::int64_t RenditionEncoder::WorkingBytes(const RenditionFacts& facts, std::int64_t length,
                                            const QByteArray& data) {
  // Example: a 640 x 480 JPEG of 50000 bytes is estimated at 50000 + 307200 * 6 = 1893400 bytes.
  const QSize file = ImageFileSize(data);
  // The file's own size wins over the table's; a negative table size counts as zero.
  const int64_t pixels = file.isValid() ? int64_t{file.width()} * file.height()
                                        : int64_t{std::max(facts.Width, 0)} * std::max(facts.Height, 0);
  // Pixels at four bytes each, and a file of at most half of that.
  return length + pixels * 6;
}

void RenditionEncoder::ShedTrailingBytes(QByteArray& data) {
  // Only JPEGs are trimmed. Bytes past the length JpegLength finds are cut, and a negative length
  // leaves the data as it is.
  if (!IsJpeg(data)) return;
  const int64_t length = ArtworkHelper::JpegLength(data);
  if (length >= 0 && length < data.size()) data.truncate(length);
}
