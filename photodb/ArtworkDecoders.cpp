// Pixel decoders of the thumbnail files and their colour conversions.
//
// Every decoder reads the whole extent of its rendition first and refuses data
// that ends early: a picture is either complete or nil, never half black. The
// colour arithmetic is plain double precision in the written order; this file
// is compiled with -ffp-contract=off so no fused multiply-add changes a level.
// A decoder gives way to other threads once per row: with the pixels already in
// memory a row takes microseconds, while a yield per pixel cost more than the
// colour conversion itself.

#include "ArtworkHelper.h"
#include "BinaryStream.h"
#include "Cooperative.h"
#include "Picture.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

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

// The conversion of a real to a 32-bit integer: toward zero.
inline int32_t ToInt(double value) {
  return static_cast<int32_t>(value);
}

inline int32_t Level(int32_t channel) {
  return std::max(std::min(channel, 255), 0);
}

// Below 0 becomes 0, else above 1 becomes 1. The compiler keeps this a pair of
// branches, which the decoders pay per channel; the SSE2 forms give the same
// values (a -0 may stay -0, which scales to the same level) without them.
inline double Clamp01(double value) {
#if defined(__SSE2__)
  const __m128d v = _mm_set_sd(value);
  return _mm_cvtsd_f64(_mm_min_sd(_mm_max_sd(v, _mm_setzero_pd()), _mm_set_sd(1.0)));
#else
  return std::min(std::max(value, 0.0), 1.0);
#endif
}

// The pieces of the two colour conversions. The plain conversions and the
// decoders' per-byte tables are built from the same pieces in the same order,
// so both give the very same levels.
inline double RedVTerm1067(double v) {
  return (v - 128) * 1.370705;
}
inline double GreenVTerm1067(double v) {
  return (v - 128) * 0.698001;
}
inline double GreenUTerm1067(double u) {
  return (u - 128) * 0.337633;
}
inline double BlueUTerm1067(double u) {
  return (u - 128) * 1.732446;
}
inline int32_t Red1067(double y, double vTerm) {
  return Level(ToInt(y + vTerm));
}
inline int32_t Green1067(double y, double vTerm, double uTerm) {
  return Level(ToInt((y - vTerm) - uTerm));
}
inline int32_t Blue1067(double y, double uTerm) {
  return Level(ToInt(y + uTerm));
}

inline double Centred(double c) {
  return (c - 0.5) * 2;
}
inline double RedVTerm1019(double vc) {
  return vc * 1.403;
}
inline double GreenUTerm1019(double uc) {
  return uc * 0.344;
}
inline double GreenVTerm1019(double vc) {
  return vc * 0.714;
}
inline double BlueUTerm1019(double uc) {
  return uc * 1.77;
}
inline int32_t Scaled1019(double c) {
  return ToInt(Clamp01(c) * 255);
}
inline int32_t Red1019(double yc, double vTerm) {
  return Scaled1019((yc * 1.0 + vTerm) / 2 + 0.5);
}
inline int32_t Green1019(double yc, double uTerm, double vTerm) {
  return Scaled1019(((yc * 1.0 - uTerm) - vTerm) / 2 + 0.5);
}
inline int32_t Blue1019(double yc, double uTerm) {
  return Scaled1019((yc * 1.0 + uTerm) / 2 + 0.5);
}

// The terms of every byte value, so a pixel costs a few additions.
struct ColourTerms {
  double redV1067[256], greenV1067[256], greenU1067[256], blueU1067[256];
  double luma1019[256], redV1019[256], greenV1019[256], greenU1019[256], blueU1019[256];
};

ColourTerms BuildColourTerms() {
  ColourTerms t{};
  for (int b = 0; b < 256; ++b) {
    t.redV1067[b] = RedVTerm1067(b);
    t.greenV1067[b] = GreenVTerm1067(b);
    t.greenU1067[b] = GreenUTerm1067(b);
    t.blueU1067[b] = BlueUTerm1067(b);
    const double c = Centred(b / 255.0);
    t.luma1019[b] = c;
    t.redV1019[b] = RedVTerm1019(c);
    t.greenV1019[b] = GreenVTerm1019(c);
    t.greenU1019[b] = GreenUTerm1019(c);
    t.blueU1019[b] = BlueUTerm1019(c);
  }
  return t;
}

const ColourTerms& Terms() {
  static const ColourTerms terms = BuildColourTerms();
  return terms;
}

inline QRgb Colour1067(const ColourTerms& t, unsigned y, unsigned u, unsigned v) {
  return qRgb(Red1067(y, t.redV1067[v]), Green1067(y, t.greenV1067[v], t.greenU1067[u]),
              Blue1067(y, t.blueU1067[u]));
}

inline QRgb Colour1019(const ColourTerms& t, unsigned y, unsigned u, unsigned v) {
  const double yc = t.luma1019[y];
  return qRgb(Red1019(yc, t.redV1019[v]), Green1019(yc, t.greenU1019[u], t.greenV1019[v]),
              Blue1019(yc, t.blueU1019[u]));
}

// Both pixels of a 4-byte group (U, Y, V, Y). The SSE2 form does the scalar
// steps on two lanes at once, so it gives the very same levels.
inline void Group1019(const ColourTerms& t, const std::uint8_t* g, QRgb* out) {
#if defined(__SSE2__)
  const __m128d yc = _mm_set_pd(t.luma1019[g[3]], t.luma1019[g[1]]);
  const __m128d two = _mm_set1_pd(2), half = _mm_set1_pd(0.5), zero = _mm_setzero_pd(), one = _mm_set1_pd(1);
  const __m128d scale = _mm_set1_pd(255);
  const auto level = [&](__m128d sum) {
    const __m128d c = _mm_add_pd(_mm_div_pd(sum, two), half);
    return _mm_cvttpd_epi32(_mm_mul_pd(_mm_min_pd(_mm_max_pd(c, zero), one), scale));
  };
  const __m128i red = level(_mm_add_pd(yc, _mm_set1_pd(t.redV1019[g[2]])));
  const __m128i green =
      level(_mm_sub_pd(_mm_sub_pd(yc, _mm_set1_pd(t.greenU1019[g[0]])), _mm_set1_pd(t.greenV1019[g[2]])));
  const __m128i blue = level(_mm_add_pd(yc, _mm_set1_pd(t.blueU1019[g[0]])));
  // Levels are 0..255, so the three channels combine without masks.
  const __m128i rgb = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(red, 16), _mm_slli_epi32(green, 8)), blue);
  const __m128i opaque = _mm_or_si128(rgb, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  out[0] = static_cast<QRgb>(_mm_cvtsi128_si32(opaque));
  out[1] = static_cast<QRgb>(_mm_cvtsi128_si32(_mm_srli_si128(opaque, 4)));
#else
  out[0] = Colour1019(t, g[1], g[0], g[2]);
  out[1] = Colour1019(t, g[3], g[0], g[2]);
#endif
}

// Two neighbouring pixels that share their chroma samples, as Group1019 does.
inline void Pair1067(const ColourTerms& t, unsigned y0, unsigned y1, unsigned u, unsigned v, QRgb* out) {
#if defined(__SSE2__)
  const __m128d y = _mm_set_pd(y1, y0);
  const __m128i red = _mm_cvttpd_epi32(_mm_add_pd(y, _mm_set1_pd(t.redV1067[v])));
  const __m128i green =
      _mm_cvttpd_epi32(_mm_sub_pd(_mm_sub_pd(y, _mm_set1_pd(t.greenV1067[v])), _mm_set1_pd(t.greenU1067[u])));
  const __m128i blue = _mm_cvttpd_epi32(_mm_add_pd(y, _mm_set1_pd(t.blueU1067[u])));
  // Saturating packs clamp to 0..255 as Level does: bytes B G R and 0xFF per pixel.
  const __m128i br = _mm_unpacklo_epi32(blue, red);                  // b0 r0 b1 r1
  const __m128i ga = _mm_unpacklo_epi32(green, _mm_set1_epi32(255)); // g0 255 g1 255
  const __m128i first = _mm_unpacklo_epi32(br, ga), second = _mm_unpackhi_epi32(br, ga);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(first, second), _mm_setzero_si128());
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
#else
  out[0] = Colour1067(t, y0, u, v);
  out[1] = Colour1067(t, y1, u, v);
#endif
}

// The JPEG reader gives a picture for a file cut short, grey below the cut.
// Walks the marker segments and the entropy-coded scans (where 0xFF is followed
// by 0x00 or a restart marker) to the end-of-image marker.
bool JpegReachesItsEnd(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
  const int64_t n = bytes.size();
  int64_t i = 2;
  while (i + 1 < n) {
    if (p[i] != 0xFF) return false;
    const std::uint8_t marker = p[i + 1];
    if (marker == 0xD9) return true;
    if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += marker == 0xFF ? 1 : 2;
      continue;
    }
    if (i + 3 >= n) return false;
    const int64_t length = (int64_t{p[i + 2]} << 8) | p[i + 3];
    if (length < 2) return false;
    i += 2 + length;
    if (marker != 0xDA) continue;
    while (i + 1 < n && !(p[i] == 0xFF && p[i + 1] != 0x00 && (p[i + 1] < 0xD0 || p[i + 1] > 0xD7)))
      ++i;
  }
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

inline const std::uint8_t* Bytes(const QByteArray& bytes) {
  return reinterpret_cast<const std::uint8_t*>(bytes.constData());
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
// the device lays it out: real arithmetic, then truncated to a position. With
// an even width every term is whole and integers give the same offsets.
inline int64_t ChromaOffset(int64_t x, int64_t y, int64_t width, int64_t planeStart4) {
  if (width % 2 == 0) return (y / 2) * (width / 2) + x / 2 + planeStart4 / 4;
  const double offset = std::floor(static_cast<double>(y) / 2) * (static_cast<double>(width) / 2) +
                        std::floor(static_cast<double>(x) / 2) + static_cast<double>(planeStart4) / 4;
  return static_cast<int64_t>(offset);
}

} // namespace

namespace ArtworkHelper {

QRgb YUV2RGB1067(double y, double u, double v) {
  return qRgb(Red1067(y, RedVTerm1067(v)), Green1067(y, GreenVTerm1067(v), GreenUTerm1067(u)),
              Blue1067(y, BlueUTerm1067(u)));
}

QRgb YUV2RGB1019(double y, double u, double v) {
  const double yc = Centred(y);
  const double uc = Centred(u);
  const double vc = Centred(v);
  return qRgb(Red1019(yc, RedVTerm1019(vc)), Green1019(yc, GreenUTerm1019(uc), GreenVTerm1019(vc)),
              Blue1019(yc, BlueUTerm1019(uc)));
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
  if (bytes.startsWith("\xFF\xD8\xFF") && !JpegReachesItsEnd(bytes)) {
    SetWhy(why, QStringLiteral("the JPEG picture ends before its end marker"));
    return nullptr;
  }
  return Picture::FromData(bytes, why);
}

std::shared_ptr<Picture> String3008RGB555ToPicture(BinaryStream& stream, int32_t width, int32_t height,
                                                   QString* why) {
  static constexpr const char* kName = "RGB555";
  QByteArray bytes;
  if (!CheckSize(width, height, kName, why) ||
      !ReadExtent(stream, int64_t{2} * width * height, kName, bytes, why))
    return nullptr;
  auto picture = NewPicture(width, height, why);
  if (!picture) return nullptr;
  const std::uint8_t* p = Bytes(bytes);
  for (int32_t y = 0; y < height; ++y) {
    QRgb* row = picture->Row(y);
    for (int32_t x = 0; x < width; ++x, p += 2) {
      const unsigned v = p[0] | (unsigned{p[1]} << 8);
      row[x] = qRgb(((v & 0x7C00) >> 10) << 3, ((v & 0x03E0) >> 5) << 3, (v & 0x001F) << 3);
    }
    platform::Yield();
  }
  return picture;
}

std::shared_ptr<Picture> String1019ToPicture(BinaryStream& stream, int32_t width, int32_t height,
                                             QString* why) {
  static constexpr const char* kName = "YUV422 interlaced";
  QByteArray bytes;
  if (!CheckSize(width, height, kName, why) ||
      !ReadExtent(stream, InterlacedExtent(width, height), kName, bytes, why))
    return nullptr;
  const ColourTerms& t = Terms();
  auto picture = NewPicture(width, height, why);
  if (!picture) return nullptr;
  for (int32_t y = 0; y < height; ++y) {
    QRgb* row = picture->Row(y);
    const std::uint8_t* g = Bytes(bytes) + GroupOffset(0, y, width, height);
    int32_t x = 0;
    for (; x + 1 < width; x += 2, g += 4) {
      Group1019(t, g, row + x);
    }
    // An odd width has no second pixel in its last group.
    if (x < width) {
      row[x] = Colour1019(t, g[1], g[0], g[2]);
    }
    platform::Yield();
  }
  return picture;
}

std::shared_ptr<Picture> String1067ToPicture(BinaryStream& stream, int32_t width, int32_t height,
                                             QString* why) {
  static constexpr const char* kName = "YUV420 planar";
  if (!CheckSize(width, height, kName, why)) return nullptr;
  const int64_t n = int64_t{width} * height;
  // Plane starts times four, so N / 4 stays exact for any N.
  const int64_t uStart4 = 4 * n;
  const int64_t vStart4 = 5 * n;
  const int64_t extent = std::max(n, ChromaOffset(width - 1, height - 1, width, vStart4) + 1);
  QByteArray bytes;
  if (!ReadExtent(stream, extent, kName, bytes, why)) return nullptr;
  const ColourTerms& t = Terms();
  const std::uint8_t* data = Bytes(bytes);
  auto picture = NewPicture(width, height, why);
  if (!picture) return nullptr;
  for (int32_t y = 0; y < height; ++y) {
    QRgb* row = picture->Row(y);
    const std::uint8_t* luma = data + int64_t{y} * width;
    int32_t x = 0;
    for (; x + 1 < width; x += 2) {
      const unsigned u = data[ChromaOffset(x, y, width, uStart4)];
      const unsigned v = data[ChromaOffset(x, y, width, vStart4)];
      Pair1067(t, luma[x], luma[x + 1], u, v, row + x);
    }
    if (x < width) {
      const unsigned u = data[ChromaOffset(x, y, width, uStart4)];
      row[x] = Colour1067(t, luma[x], u, data[ChromaOffset(x, y, width, vStart4)]);
    }
    platform::Yield();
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

bool RGB565IsBigEndian(std::uint32_t formatId) {
  return formatId == 1013 || formatId == 1023;
}

std::shared_ptr<Picture> RGB565ToPicture(const QByteArray& bytes, int32_t width, int32_t height,
                                         bool bigEndian, QString* why) {
  static constexpr const char* kName = "RGB565";
  if (!CheckSize(width, height, kName, why)) return nullptr;
  const int64_t extent = int64_t{2} * width * height;
  if (bytes.size() < extent) {
    SetWhy(why, QStringLiteral("RGB565: expected %1 bytes, found %2").arg(extent).arg(bytes.size()));
    return nullptr;
  }
  auto picture = NewPicture(width, height, why);
  if (!picture) return nullptr;
  const int high = bigEndian ? 0 : 1;
  const std::uint8_t* p = Bytes(bytes);
  for (int32_t y = 0; y < height; ++y) {
    QRgb* row = picture->Row(y);
    for (int32_t x = 0; x < width; ++x, p += 2) {
      const unsigned v = (unsigned{p[high]} << 8) | p[1 - high];
      row[x] = qRgb(((v >> 11) & 0x1F) << 3, ((v >> 5) & 0x3F) << 2, (v & 0x1F) << 3);
    }
    platform::Yield();
  }
  return picture;
}

} // namespace ArtworkHelper
