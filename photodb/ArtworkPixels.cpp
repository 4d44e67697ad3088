// The pixel rules of the thumbnail files on bytes in memory.
//
// The colour arithmetic is plain double precision in the written order; this
// file is compiled with -ffp-contract=off so that no fused multiply-add changes
// a level. The per-byte tables hold the very products the plain conversion
// computes, so a pixel costs a few additions and both give the same levels.

#include "ArtworkPixels.h"

#include "Cooperative.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ArtworkPixels {
namespace {

using std::int32_t;
using std::int64_t;
using std::uint8_t;

// To the nearest integer, ties to even: the conversion the SSE2 lanes make too.
inline int32_t Round(double value) {
#if defined(__SSE2__)
  return _mm_cvtsd_si32(_mm_set_sd(value));
#else
  return static_cast<int32_t>(std::lrint(value));
#endif
}

inline int32_t Level(int32_t channel) {
  return std::max(std::min(channel, 255), 0);
}

inline Rgb Pack(unsigned red, unsigned green, unsigned blue) {
  return 0xFF000000u | ((red & 0xFFu) << 16) | ((green & 0xFFu) << 8) | (blue & 0xFFu);
}

inline double LumaTerm(double y) {
  return 1.164383 * (y - 16);
}
inline double RedVTerm(double v) {
  return 1.596027 * (v - 128);
}
inline double GreenUTerm(double u) {
  return 0.391762 * (u - 128);
}
inline double GreenVTerm(double v) {
  return 0.812968 * (v - 128);
}
inline double BlueUTerm(double u) {
  return 2.017232 * (u - 128);
}

inline Rgb Colour(double luma, double redV, double greenU, double greenV, double blueU) {
  return Pack(Level(Round(luma + redV)), Level(Round((luma - greenU) - greenV)), Level(Round(luma + blueU)));
}

struct ColourTerms {
  double luma[256], redV[256], greenU[256], greenV[256], blueU[256];
  // Full-range JFIF levels of the video-range ones: 255/219 and 255/224 of the
  // distance from the black level and from the zero point.
  uint8_t jpegLuma[256], jpegChroma[256];
};

ColourTerms BuildColourTerms() {
  ColourTerms t{};
  for (int b = 0; b < 256; ++b) {
    t.luma[b] = LumaTerm(b);
    t.redV[b] = RedVTerm(b);
    t.greenU[b] = GreenUTerm(b);
    t.greenV[b] = GreenVTerm(b);
    t.blueU[b] = BlueUTerm(b);
    t.jpegLuma[b] = static_cast<uint8_t>(Level(Round(LumaTerm(b))));
    t.jpegChroma[b] = static_cast<uint8_t>(Level(Round(255.0 / 224.0 * (b - 128) + 128)));
  }
  return t;
}

const ColourTerms& Terms() {
  static const ColourTerms terms = BuildColourTerms();
  return terms;
}

inline Rgb Pixel(const ColourTerms& t, unsigned y, unsigned u, unsigned v) {
  return Colour(t.luma[y], t.redV[v], t.greenU[u], t.greenV[v], t.blueU[u]);
}

// Two neighbouring pixels that share their chroma samples. The SSE2 form does
// the scalar steps on two lanes; the saturating packs clamp as Level does.
inline void Pair(const ColourTerms& t, unsigned y0, unsigned y1, unsigned u, unsigned v, Rgb* out) {
#if defined(__SSE2__)
  const __m128d luma = _mm_set_pd(t.luma[y1], t.luma[y0]);
  const __m128i red = _mm_cvtpd_epi32(_mm_add_pd(luma, _mm_set1_pd(t.redV[v])));
  const __m128i green =
      _mm_cvtpd_epi32(_mm_sub_pd(_mm_sub_pd(luma, _mm_set1_pd(t.greenU[u])), _mm_set1_pd(t.greenV[v])));
  const __m128i blue = _mm_cvtpd_epi32(_mm_add_pd(luma, _mm_set1_pd(t.blueU[u])));
  // Bytes B G R 0xFF per pixel.
  const __m128i br = _mm_unpacklo_epi32(blue, red);                  // b0 r0 b1 r1
  const __m128i ga = _mm_unpacklo_epi32(green, _mm_set1_epi32(255)); // g0 255 g1 255
  const __m128i first = _mm_unpacklo_epi32(br, ga), second = _mm_unpackhi_epi32(br, ga);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(first, second), _mm_setzero_si128());
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
#else
  out[0] = Pixel(t, y0, u, v);
  out[1] = Pixel(t, y1, u, v);
#endif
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

void InterlacedRow(const ColourTerms& t, const uint8_t* g, int32_t width, Rgb* row) {
  int32_t x = 0;
  for (; x + 1 < width; x += 2, g += 4)
    Pair(t, g[1], g[3], g[0], g[2], row + x);
  // An odd width has no second pixel in its last group.
  if (x < width) row[x] = Pixel(t, g[1], g[0], g[2]);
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

// Plane starts times four, so N / 4 stays exact for any N.
struct PlanarStarts {
  explicit PlanarStarts(int64_t n) : u4(4 * n), v4(5 * n) {}
  int64_t u4, v4;
};

int64_t PlanarExtent(int64_t width, int64_t height) {
  const int64_t n = width * height;
  return std::max(n, ChromaOffset(width - 1, height - 1, width, PlanarStarts(n).v4) + 1);
}

void PlanarRow(const ColourTerms& t, const uint8_t* data, int32_t y, int32_t width, int32_t height,
               Rgb* row) {
  const PlanarStarts s(int64_t{width} * height);
  const uint8_t* luma = data + int64_t{y} * width;
  int32_t x = 0;
  for (; x + 1 < width; x += 2)
    Pair(t, luma[x], luma[x + 1], data[ChromaOffset(x, y, width, s.u4)],
         data[ChromaOffset(x, y, width, s.v4)], row + x);
  if (x < width)
    row[x] = Pixel(t, luma[x], data[ChromaOffset(x, y, width, s.u4)], data[ChromaOffset(x, y, width, s.v4)]);
}

// --- 16-bit layouts ---

#if defined(__SSE2__)
// Eight pixels from their channels in 16-bit lanes: bytes B G R 0xFF each.
inline void StoreEight(__m128i red, __m128i green, __m128i blue, Rgb* out) {
  const __m128i blueGreen = _mm_or_si128(blue, _mm_slli_epi16(green, 8));
  const __m128i redOpaque = _mm_or_si128(red, _mm_set1_epi16(static_cast<short>(0xFF00)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(blueGreen, redOpaque));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(blueGreen, redOpaque));
}
#endif

void Rgb555Row(const uint8_t* p, int32_t width, Rgb* row) {
  int32_t x = 0;
#if defined(__SSE2__)
  const __m128i five = _mm_set1_epi16(0x1F);
  for (; x + 8 <= width; x += 8, p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    StoreEight(_mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(v, 10), five), 3),
               _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(v, 5), five), 3),
               _mm_slli_epi16(_mm_and_si128(v, five), 3), row + x);
  }
#endif
  for (; x < width; ++x, p += 2) {
    const unsigned v = p[0] | (unsigned{p[1]} << 8);
    row[x] = Pack(((v & 0x7C00) >> 10) << 3, ((v & 0x03E0) >> 5) << 3, (v & 0x001F) << 3);
  }
}

void Rgb565Row(const uint8_t* p, int32_t width, bool bigEndian, Rgb* row) {
  int32_t x = 0;
#if defined(__SSE2__)
  for (; x + 8 <= width; x += 8, p += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (bigEndian) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    StoreEight(_mm_slli_epi16(_mm_srli_epi16(v, 11), 3),
               _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(0x3F)), 2),
               _mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x1F)), 3), row + x);
  }
#endif
  const int high = bigEndian ? 0 : 1;
  for (; x < width; ++x, p += 2) {
    const unsigned v = (unsigned{p[high]} << 8) | p[1 - high];
    row[x] = Pack(((v >> 11) & 0x1F) << 3, ((v >> 5) & 0x3F) << 2, (v & 0x1F) << 3);
  }
}

void RgbRow(Layout layout, const ColourTerms& t, const uint8_t* bytes, int32_t y, int32_t width,
            int32_t height, Rgb* row) {
  switch (layout) {
  case Layout::RGB555:
    return Rgb555Row(bytes + int64_t{2} * width * y, width, row);
  case Layout::YUV422Interlaced:
    return InterlacedRow(t, bytes + GroupOffset(0, y, width, height), width, row);
  case Layout::YUV420Planar:
    return PlanarRow(t, bytes, y, width, height, row);
  case Layout::RGB565Little:
  case Layout::RGB565Big:
    return Rgb565Row(bytes + int64_t{2} * width * y, width, layout == Layout::RGB565Big, row);
  }
}

// --- full-range planes ---

// The two tables as integer arithmetic, checked against them for every byte:
// level = ((b - Centre) * Factor + Bias) >> 14, plus Offset, clamped. The SSE2
// form scales 16 bytes at a time; the tables stay the definition.
struct Scale {
  int Centre, Factor, Bias, Offset;
  const uint8_t* Table;
};

Scale LumaScale(const ColourTerms& t) {
  return {16, 19077, 8220, 0, t.jpegLuma};
}

Scale ChromaScale(const ColourTerms& t) {
  return {128, 18651, 8141, 128, t.jpegChroma};
}

#if defined(__SSE2__)
// Eight levels held in 16-bit lanes to eight scaled ones, still 16-bit.
inline __m128i ScaleWords(__m128i words, const Scale& s) {
  const __m128i centred = _mm_sub_epi16(words, _mm_set1_epi16(static_cast<short>(s.Centre)));
  const __m128i factorAndBias = _mm_set1_epi32((s.Bias << 16) | s.Factor);
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i low = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(centred, ones), factorAndBias), 14);
  const __m128i high = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(centred, ones), factorAndBias), 14);
  return _mm_add_epi16(_mm_packs_epi32(low, high), _mm_set1_epi16(static_cast<short>(s.Offset)));
}
#endif

void ScaleBytes(const Scale& s, const uint8_t* from, uint8_t* to, int64_t count) {
  int64_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i low = ScaleWords(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), s);
    const __m128i high = ScaleWords(_mm_unpackhi_epi8(bytes, _mm_setzero_si128()), s);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(low, high));
  }
#endif
  for (; i < count; ++i)
    to[i] = s.Table[from[i]];
}

// The luma of `width` pixels from their U Y V Y groups.
void ScaleGroupLuma(const Scale& s, const uint8_t* groups, uint8_t* to, int32_t width) {
  int32_t x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= width; x += 16, groups += 32) {
    const __m128i first = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(groups)), 8);
    const __m128i second = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(groups + 16)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x),
                     _mm_packus_epi16(ScaleWords(first, s), ScaleWords(second, s)));
  }
#endif
  for (; x < width; x += 2, groups += 4) {
    to[x] = s.Table[groups[1]];
    to[x + 1] = s.Table[groups[3]];
  }
}

// The chroma of `count` groups of two rows, one from each field: the mean of
// the two rows, rounded up, then scaled. The SSE2 form takes eight groups at a
// time; its mean rounds as the scalar one does.
void ScaleGroupChroma(const Scale& s, const uint8_t* even, const uint8_t* odd, uint8_t* blue, uint8_t* red,
                      int32_t count) {
  int32_t x = 0;
#if defined(__SSE2__)
  const __m128i lowBytes = _mm_set1_epi16(0xFF);
  for (; x + 8 <= count; x += 8, even += 32, odd += 32) {
    const auto mean = [&](int at) {
      return _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(even + at)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(odd + at)));
    };
    // U and V of four groups each, alternating in 16-bit lanes, scaled.
    const __m128i first = ScaleWords(_mm_and_si128(mean(0), lowBytes), s);
    const __m128i second = ScaleWords(_mm_and_si128(mean(16), lowBytes), s);
    const __m128i scaled = _mm_packus_epi16(first, second); // U V U V ... of eight groups
    const __m128i both = _mm_packus_epi16(_mm_and_si128(scaled, lowBytes), _mm_srli_epi16(scaled, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(blue + x), both);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(red + x), _mm_srli_si128(both, 8));
  }
#endif
  for (; x < count; ++x, even += 4, odd += 4) {
    blue[x] = s.Table[(even[0] + odd[0] + 1) >> 1];
    red[x] = s.Table[(even[2] + odd[2] + 1) >> 1];
  }
}

void InterlacedPlanes(const ColourTerms& t, const uint8_t* bytes, int32_t width, int32_t height,
                      uint8_t* luma, uint8_t* blue, uint8_t* red) {
  for (int32_t y = 0; y < height; ++y)
    ScaleGroupLuma(LumaScale(t), bytes + GroupOffset(0, y, width, height), luma + int64_t{y} * width, width);
  const int32_t chromaWidth = width / 2;
  for (int32_t cy = 0; cy < height / 2; ++cy)
    ScaleGroupChroma(ChromaScale(t), bytes + GroupOffset(0, 2 * cy, width, height),
                     bytes + GroupOffset(0, 2 * cy + 1, width, height), blue + int64_t{cy} * chromaWidth,
                     red + int64_t{cy} * chromaWidth, chromaWidth);
}

void PlanarPlanes(const ColourTerms& t, const uint8_t* bytes, int32_t width, int32_t height, uint8_t* luma,
                  uint8_t* blue, uint8_t* red) {
  const int64_t n = int64_t{width} * height;
  ScaleBytes(LumaScale(t), bytes, luma, n);
  ScaleBytes(ChromaScale(t), bytes + n, blue, n / 4);
  ScaleBytes(ChromaScale(t), bytes + n + n / 4, red, n / 4);
}

} // namespace

std::int64_t Extent(Layout layout, std::int32_t width, std::int32_t height) {
  switch (layout) {
  case Layout::YUV422Interlaced:
    return InterlacedExtent(width, height);
  case Layout::YUV420Planar:
    return PlanarExtent(width, height);
  case Layout::RGB555:
  case Layout::RGB565Little:
  case Layout::RGB565Big:
    break;
  }
  return int64_t{2} * width * height;
}

void ToRgb(Layout layout, const std::uint8_t* bytes, std::int32_t width, std::int32_t height, Rgb* out,
           std::ptrdiff_t stride, bool yieldPerRow) {
  const ColourTerms& t = Terms();
  for (int32_t y = 0; y < height; ++y) {
    RgbRow(layout, t, bytes, y, width, height, out + stride * y);
    if (yieldPerRow) platform::Yield();
  }
}

bool HasJpegPlanes(Layout layout, std::int32_t width, std::int32_t height) {
  const bool yuv = layout == Layout::YUV422Interlaced || layout == Layout::YUV420Planar;
  return yuv && width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0;
}

void ToJpegPlanes(Layout layout, const std::uint8_t* bytes, std::int32_t width, std::int32_t height,
                  std::uint8_t* luma, std::uint8_t* blue, std::uint8_t* red) {
  if (layout == Layout::YUV422Interlaced)
    InterlacedPlanes(Terms(), bytes, width, height, luma, blue, red);
  else
    PlanarPlanes(Terms(), bytes, width, height, luma, blue, red);
}

Rgb VideoRangeToRgb(double y, double u, double v) {
  return Colour(LumaTerm(y), RedVTerm(v), GreenUTerm(u), GreenVTerm(v), BlueUTerm(u));
}

} // namespace ArtworkPixels
