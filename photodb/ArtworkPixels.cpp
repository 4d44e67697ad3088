// The pixel rules of the thumbnail files on bytes in memory.
//
// The colour arithmetic is plain double precision in the written order; this
// file is compiled with -ffp-contract=off so that no fused multiply-add changes
// a level. The per-byte tables hold the very products the plain conversion
// computes, so a pixel costs a few additions and both give the same levels.

#include "ArtworkPixels.h"

#include "Cooperative.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SNAPWICK_AVX2 1
#define AVX2_FUNCTION __attribute__((target("avx2")))
#endif

namespace ArtworkPixels {
namespace {

using std::int32_t;
using std::int64_t;
using std::uint8_t;

#if defined(SNAPWICK_AVX2)
// The wide forms take 32 bytes at a time where the processor has them; every
// form gives the same levels, so which one runs never shows in a picture.
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
std::atomic<bool> g_wide{true};
inline bool Wide() {
  return g_wide.load(std::memory_order_relaxed) && HasAvx2();
}
#endif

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
//
// The stored words and their levels, as pixels and as the JPEG encoder's own
// colour conversion would take them (the planes further down): its JFIF
// matrix in 16-bit fixed point, each form on the same integers.

constexpr int32_t Fixed(double x) {
  return static_cast<int32_t>(x * 65536 + 0.5);
}
constexpr int32_t kRedY = Fixed(0.29900), kGreenY = Fixed(0.58700), kBlueY = Fixed(0.11400);
constexpr int32_t kRedCb = Fixed(0.16874), kGreenCb = Fixed(0.33126);  // blue: one half
constexpr int32_t kGreenCr = Fixed(0.41869), kBlueCr = Fixed(0.08131); // red: one half
constexpr int32_t kRound = 1 << 15;
constexpr int32_t kChromaOffset = (128 << 16) + kRound - 1;

inline bool IsRgb565(Layout layout) {
  return layout == Layout::RGB565Little || layout == Layout::RGB565Big;
}

inline unsigned Word(Layout layout, const uint8_t* p) {
  return layout == Layout::RGB565Big ? (unsigned{p[0]} << 8) | p[1] : p[0] | (unsigned{p[1]} << 8);
}

struct Levels {
  int32_t red, green, blue;
};

inline Levels LevelsOf(Layout layout, unsigned v) {
  if (IsRgb565(layout))
    return {int32_t((v >> 11) & 0x1F) << 3, int32_t((v >> 5) & 0x3F) << 2, int32_t(v & 0x1F) << 3};
  return {int32_t((v >> 10) & 0x1F) << 3, int32_t((v >> 5) & 0x1F) << 3, int32_t(v & 0x1F) << 3};
}

inline uint8_t LumaOf(const Levels& l) {
  return static_cast<uint8_t>((kRedY * l.red + kGreenY * l.green + kBlueY * l.blue + kRound) >> 16);
}
inline int32_t BlueDifferenceOf(const Levels& l) {
  return (-kRedCb * l.red - kGreenCb * l.green + (l.blue << 15) + kChromaOffset) >> 16;
}
inline int32_t RedDifferenceOf(const Levels& l) {
  return ((l.red << 15) - kGreenCr * l.green - kBlueCr * l.blue + kChromaOffset) >> 16;
}

#if defined(__SSE2__)
struct Channels {
  __m128i red, green, blue;
};

inline __m128i Pairs(int32_t low, int32_t high) {
  return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (low & 0xFFFF)));
}

// Eight stored words to their levels in 16-bit lanes.
inline Channels ChannelsOf(Layout layout, const uint8_t* p) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if (layout == Layout::RGB565Big) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
  const __m128i five = _mm_set1_epi16(0x1F);
  if (IsRgb565(layout))
    return {_mm_slli_epi16(_mm_srli_epi16(v, 11), 3),
            _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(0x3F)), 2),
            _mm_slli_epi16(_mm_and_si128(v, five), 3)};
  return {_mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(v, 10), five), 3),
          _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(v, 5), five), 3),
          _mm_slli_epi16(_mm_and_si128(v, five), 3)};
}

// a * x + b * y + (one half) * z + offset, >> 16, in 32-bit sums of 16-bit
// products: the green weight of luma is split in two to fit 16 bits.
inline __m128i Weighted(__m128i x, __m128i y, __m128i z, __m128i zw, __m128i xy, __m128i zz, __m128i offset) {
  const __m128i low = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, y), xy),
                                                  _mm_madd_epi16(_mm_unpacklo_epi16(z, zw), zz)),
                                    offset);
  const __m128i high = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, y), xy),
                                                   _mm_madd_epi16(_mm_unpackhi_epi16(z, zw), zz)),
                                     offset);
  return _mm_packs_epi32(_mm_srai_epi32(low, 16), _mm_srai_epi32(high, 16));
}

inline __m128i LumaWords(const Channels& c) {
  return Weighted(c.red, c.green, c.blue, c.green, Pairs(kRedY, kGreenY - (1 << 14)), Pairs(kBlueY, 1 << 14),
                  _mm_set1_epi32(kRound));
}
inline __m128i BlueDifferenceWords(const Channels& c) {
  return Weighted(c.red, c.green, c.blue, c.blue, Pairs(-kRedCb, -kGreenCb), Pairs(1 << 14, 1 << 14),
                  _mm_set1_epi32(kChromaOffset));
}
inline __m128i RedDifferenceWords(const Channels& c) {
  return Weighted(c.green, c.blue, c.red, c.red, Pairs(-kGreenCr, -kBlueCr), Pairs(1 << 14, 1 << 14),
                  _mm_set1_epi32(kChromaOffset));
}

// Four means of 2 x 2 samples, with the bias 1, 2, 1, 2 of the encoder.
inline __m128i Means(__m128i top, __m128i bottom) {
  const __m128i sums = _mm_madd_epi16(_mm_add_epi16(top, bottom), _mm_set1_epi16(1));
  return _mm_srli_epi32(_mm_add_epi32(sums, _mm_setr_epi32(1, 2, 1, 2)), 2);
}
#endif

#if defined(SNAPWICK_AVX2)
struct WideChannels {
  __m256i red, green, blue;
};

AVX2_FUNCTION inline __m256i WidePairs(int32_t low, int32_t high) {
  return _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (low & 0xFFFF)));
}

AVX2_FUNCTION inline WideChannels WideChannelsOf(Layout layout, const uint8_t* p) {
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  if (layout == Layout::RGB565Big) v = _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8));
  const __m256i five = _mm256_set1_epi16(0x1F);
  if (IsRgb565(layout))
    return {_mm256_slli_epi16(_mm256_srli_epi16(v, 11), 3),
            _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(v, 5), _mm256_set1_epi16(0x3F)), 2),
            _mm256_slli_epi16(_mm256_and_si256(v, five), 3)};
  return {_mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(v, 10), five), 3),
          _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(v, 5), five), 3),
          _mm256_slli_epi16(_mm256_and_si256(v, five), 3)};
}

AVX2_FUNCTION inline __m256i Weighted(__m256i x, __m256i y, __m256i z, __m256i zw, __m256i xy, __m256i zz,
                                      __m256i offset) {
  const __m256i low = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(x, y), xy),
                                                        _mm256_madd_epi16(_mm256_unpacklo_epi16(z, zw), zz)),
                                       offset);
  const __m256i high = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(x, y), xy),
                                                         _mm256_madd_epi16(_mm256_unpackhi_epi16(z, zw), zz)),
                                        offset);
  return _mm256_packs_epi32(_mm256_srai_epi32(low, 16), _mm256_srai_epi32(high, 16));
}

AVX2_FUNCTION inline __m256i LumaWords(const WideChannels& c) {
  return Weighted(c.red, c.green, c.blue, c.green, WidePairs(kRedY, kGreenY - (1 << 14)),
                  WidePairs(kBlueY, 1 << 14), _mm256_set1_epi32(kRound));
}
AVX2_FUNCTION inline __m256i BlueDifferenceWords(const WideChannels& c) {
  return Weighted(c.red, c.green, c.blue, c.blue, WidePairs(-kRedCb, -kGreenCb), WidePairs(1 << 14, 1 << 14),
                  _mm256_set1_epi32(kChromaOffset));
}
AVX2_FUNCTION inline __m256i RedDifferenceWords(const WideChannels& c) {
  return Weighted(c.green, c.blue, c.red, c.red, WidePairs(-kGreenCr, -kBlueCr), WidePairs(1 << 14, 1 << 14),
                  _mm256_set1_epi32(kChromaOffset));
}

AVX2_FUNCTION inline __m256i Means(__m256i top, __m256i bottom) {
  const __m256i sums = _mm256_madd_epi16(_mm256_add_epi16(top, bottom), _mm256_set1_epi16(1));
  return _mm256_srli_epi32(_mm256_add_epi32(sums, _mm256_setr_epi32(1, 2, 1, 2, 1, 2, 1, 2)), 2);
}
#endif

#if defined(__SSE2__)
// Eight pixels from their channels in 16-bit lanes: bytes B G R 0xFF each.
inline void StoreEight(__m128i red, __m128i green, __m128i blue, Rgb* out) {
  const __m128i blueGreen = _mm_or_si128(blue, _mm_slli_epi16(green, 8));
  const __m128i redOpaque = _mm_or_si128(red, _mm_set1_epi16(static_cast<short>(0xFF00)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(blueGreen, redOpaque));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(blueGreen, redOpaque));
}
#endif

#if defined(SNAPWICK_AVX2)
// Sixteen pixels: the in-lane unpacks give pixels 0-3, 8-11 and 4-7, 12-15.
AVX2_FUNCTION inline void StoreSixteen(__m256i red, __m256i green, __m256i blue, Rgb* out) {
  const __m256i blueGreen = _mm256_or_si256(blue, _mm256_slli_epi16(green, 8));
  const __m256i redOpaque = _mm256_or_si256(red, _mm256_set1_epi16(static_cast<short>(0xFF00)));
  const __m256i low = _mm256_unpacklo_epi16(blueGreen, redOpaque);
  const __m256i high = _mm256_unpackhi_epi16(blueGreen, redOpaque);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(low, high, 0x31));
}

// Returns how many pixels it did: whole blocks of sixteen.
AVX2_FUNCTION int32_t SixteenBitRowWide(Layout layout, const uint8_t* p, int32_t width, Rgb* row) {
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const WideChannels c = WideChannelsOf(layout, p + 2 * x);
    StoreSixteen(c.red, c.green, c.blue, row + x);
  }
  return x;
}
#endif

void SixteenBitRow(Layout layout, const uint8_t* p, int32_t width, Rgb* row) {
  int32_t x = 0;
#if defined(SNAPWICK_AVX2)
  if (Wide()) x = SixteenBitRowWide(layout, p, width, row);
#endif
#if defined(__SSE2__)
  for (; x + 8 <= width; x += 8) {
    const Channels c = ChannelsOf(layout, p + 2 * x);
    StoreEight(c.red, c.green, c.blue, row + x);
  }
#endif
  for (; x < width; ++x) {
    const Levels l = LevelsOf(layout, Word(layout, p + 2 * x));
    row[x] = Pack(unsigned(l.red), unsigned(l.green), unsigned(l.blue));
  }
}

void RgbRow(Layout layout, const ColourTerms& t, const uint8_t* bytes, int32_t y, int32_t width,
            int32_t height, Rgb* row) {
  switch (layout) {
  case Layout::RGB555:
  case Layout::RGB565Little:
  case Layout::RGB565Big:
    return SixteenBitRow(layout, bytes + int64_t{2} * width * y, width, row);
  case Layout::YUV422Interlaced:
    return InterlacedRow(t, bytes + GroupOffset(0, y, width, height), width, row);
  case Layout::YUV420Planar:
    return PlanarRow(t, bytes, y, width, height, row);
  }
}

// --- full-range planes ---

// The two tables as integer arithmetic, checked against them for every byte:
// level = ((b - Centre) * Factor + Bias) >> 14, plus Offset, clamped. The
// vector forms scale 16 or 32 bytes at a time; the tables stay the definition.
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

#if defined(SNAPWICK_AVX2)
// The same on sixteen lanes; unpacking and packing within each half keeps the order.
AVX2_FUNCTION inline __m256i ScaleWords(__m256i words, const Scale& s) {
  const __m256i centred = _mm256_sub_epi16(words, _mm256_set1_epi16(static_cast<short>(s.Centre)));
  const __m256i factorAndBias = _mm256_set1_epi32((s.Bias << 16) | s.Factor);
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i low =
      _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(centred, ones), factorAndBias), 14);
  const __m256i high =
      _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(centred, ones), factorAndBias), 14);
  return _mm256_add_epi16(_mm256_packs_epi32(low, high), _mm256_set1_epi16(static_cast<short>(s.Offset)));
}

// Each returns how far it went: whole blocks of 32 bytes, 32 pixels, 16 groups.
AVX2_FUNCTION int64_t ScaleBytesWide(const Scale& s, const uint8_t* from, uint8_t* to, int64_t count) {
  int64_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    const __m256i low = ScaleWords(_mm256_unpacklo_epi8(bytes, _mm256_setzero_si256()), s);
    const __m256i high = ScaleWords(_mm256_unpackhi_epi8(bytes, _mm256_setzero_si256()), s);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_packus_epi16(low, high));
  }
  return i;
}

AVX2_FUNCTION int32_t ScaleGroupLumaWide(const Scale& s, const uint8_t* groups, uint8_t* to, int32_t width) {
  int32_t x = 0;
  for (; x + 32 <= width; x += 32, groups += 64) {
    const __m256i first = _mm256_srli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(groups)), 8);
    const __m256i second =
        _mm256_srli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(groups + 32)), 8);
    // Pixels 0-7 16-23 | 8-15 24-31 in quarters, put back in order.
    const __m256i packed = _mm256_packus_epi16(ScaleWords(first, s), ScaleWords(second, s));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  return x;
}

// The mean of the two fields' bytes, rounded up.
AVX2_FUNCTION inline __m256i MeanOfFields(const uint8_t* even, const uint8_t* odd) {
  return _mm256_avg_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(even)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(odd)));
}

AVX2_FUNCTION int32_t ScaleGroupChromaWide(const Scale& s, const uint8_t* even, const uint8_t* odd,
                                           uint8_t* blue, uint8_t* red, int32_t count) {
  const __m256i lowBytes = _mm256_set1_epi16(0xFF);
  int32_t x = 0;
  for (; x + 16 <= count; x += 16, even += 64, odd += 64) {
    const __m256i first = ScaleWords(_mm256_and_si256(MeanOfFields(even, odd), lowBytes), s);
    const __m256i second = ScaleWords(_mm256_and_si256(MeanOfFields(even + 32, odd + 32), lowBytes), s);
    // U V of groups 0-3 8-11 | 4-7 12-15, put in order: 0-7 | 8-15.
    const __m256i scaled = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
    // U of 0-7, V of 0-7 | U of 8-15, V of 8-15; then all U, all V.
    const __m256i both = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(_mm256_and_si256(scaled, lowBytes), _mm256_srli_epi16(scaled, 8)), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blue + x), _mm256_castsi256_si128(both));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(red + x), _mm256_extracti128_si256(both, 1));
  }
  return x;
}
#endif

void ScaleBytes(const Scale& s, const uint8_t* from, uint8_t* to, int64_t count) {
  int64_t i = 0;
#if defined(SNAPWICK_AVX2)
  if (Wide()) i = ScaleBytesWide(s, from, to, count);
#endif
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
#if defined(SNAPWICK_AVX2)
  if (Wide()) {
    x = ScaleGroupLumaWide(s, groups, to, width);
    groups += 2 * x;
  }
#endif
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
#if defined(SNAPWICK_AVX2)
  if (Wide()) {
    x = ScaleGroupChromaWide(s, even, odd, blue, red, count);
    even += 4 * x;
    odd += 4 * x;
  }
#endif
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

// --- 16-bit layouts to JPEG planes ---
//
// The JPEG encoder's own colour conversion, done on the stored words so the
// pixels never take their 32-bit form: the JFIF matrix and the means of 2 x 2
// samples with their alternating bias, as the encoder computes them from
// ToRgb's pixels, so the file is the very one it makes of those. That holds
// where the encoder has no chroma of its own to pad: widths in whole blocks of
// 16 pixels.

#if defined(SNAPWICK_AVX2)
// Sixteen pixels of two rows at a time; returns how many it did.
AVX2_FUNCTION int32_t RgbPlanesWide(Layout layout, const uint8_t* top, const uint8_t* bottom, int32_t width,
                                    uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* blue, uint8_t* red) {
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const WideChannels upper = WideChannelsOf(layout, top + 2 * x),
                       lower = WideChannelsOf(layout, bottom + 2 * x);
    // Top 0-7, bottom 0-7 | top 8-15, bottom 8-15, put in order.
    const __m256i luma =
        _mm256_permute4x64_epi64(_mm256_packus_epi16(LumaWords(upper), LumaWords(lower)), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaTop + x), _mm256_castsi256_si128(luma));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaBottom + x), _mm256_extracti128_si256(luma, 1));
    // Blue 0-3, red 0-3 | blue 4-7, red 4-7 in the low quarters; then all blue, all red.
    const __m256i means = _mm256_packs_epi32(Means(BlueDifferenceWords(upper), BlueDifferenceWords(lower)),
                                             Means(RedDifferenceWords(upper), RedDifferenceWords(lower)));
    const __m256i chroma = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(means, means),
                                                       _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
    const __m128i both = _mm256_castsi256_si128(chroma);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(blue + x / 2), both);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(red + x / 2), _mm_srli_si128(both, 8));
  }
  return x;
}
#endif

// Two rows (`width` even) to their luma rows and one row of each chroma plane.
void RgbPlanesRows(Layout layout, const uint8_t* top, const uint8_t* bottom, int32_t width, uint8_t* lumaTop,
                   uint8_t* lumaBottom, uint8_t* blue, uint8_t* red) {
  int32_t x = 0;
#if defined(SNAPWICK_AVX2)
  if (Wide()) x = RgbPlanesWide(layout, top, bottom, width, lumaTop, lumaBottom, blue, red);
#endif
#if defined(__SSE2__)
  for (; x + 8 <= width; x += 8) {
    const Channels upper = ChannelsOf(layout, top + 2 * x), lower = ChannelsOf(layout, bottom + 2 * x);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(lumaTop + x),
                     _mm_packus_epi16(LumaWords(upper), _mm_setzero_si128()));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(lumaBottom + x),
                     _mm_packus_epi16(LumaWords(lower), _mm_setzero_si128()));
    // Blue 0-3 then red 0-3.
    const __m128i means = _mm_packs_epi32(Means(BlueDifferenceWords(upper), BlueDifferenceWords(lower)),
                                          Means(RedDifferenceWords(upper), RedDifferenceWords(lower)));
    const __m128i bytes = _mm_packus_epi16(means, means);
    const int32_t blueFour = _mm_cvtsi128_si32(bytes), redFour = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 4));
    std::memcpy(blue + x / 2, &blueFour, 4);
    std::memcpy(red + x / 2, &redFour, 4);
  }
#endif
  for (; x + 1 < width; x += 2) {
    int32_t blueSum = (x / 2) % 2 == 0 ? 1 : 2, redSum = blueSum;
    for (const auto& [row, luma] : {std::pair{top, lumaTop}, std::pair{bottom, lumaBottom}})
      for (int32_t i = x; i < x + 2; ++i) {
        const Levels l = LevelsOf(layout, Word(layout, row + 2 * i));
        luma[i] = LumaOf(l);
        blueSum += BlueDifferenceOf(l);
        redSum += RedDifferenceOf(l);
      }
    blue[x / 2] = static_cast<uint8_t>(blueSum >> 2);
    red[x / 2] = static_cast<uint8_t>(redSum >> 2);
  }
}

void RgbPlanes(Layout layout, const uint8_t* bytes, int32_t width, int32_t height, uint8_t* luma,
               uint8_t* blue, uint8_t* red) {
  const int64_t row = int64_t{2} * width, chromaWidth = width / 2;
  for (int32_t cy = 0; cy < height / 2; ++cy) {
    const int64_t y = int64_t{2} * cy;
    RgbPlanesRows(layout, bytes + row * y, bytes + row * (y + 1), width, luma + y * width,
                  luma + (y + 1) * width, blue + cy * chromaWidth, red + cy * chromaWidth);
  }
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
  return width > 0 && height > 0 && height % 2 == 0 && width % (yuv ? 2 : 16) == 0;
}

void ToJpegPlanes(Layout layout, const std::uint8_t* bytes, std::int32_t width, std::int32_t height,
                  std::uint8_t* luma, std::uint8_t* blue, std::uint8_t* red) {
  switch (layout) {
  case Layout::YUV422Interlaced:
    return InterlacedPlanes(Terms(), bytes, width, height, luma, blue, red);
  case Layout::YUV420Planar:
    return PlanarPlanes(Terms(), bytes, width, height, luma, blue, red);
  case Layout::RGB555:
  case Layout::RGB565Little:
  case Layout::RGB565Big:
    return RgbPlanes(layout, bytes, width, height, luma, blue, red);
  }
}

void UseWideVectors(bool use) {
#if defined(SNAPWICK_AVX2)
  g_wide.store(use, std::memory_order_relaxed);
#else
  (void)use;
#endif
}

bool WideVectors() {
#if defined(SNAPWICK_AVX2)
  return Wide();
#else
  return false;
#endif
}

Rgb VideoRangeToRgb(double y, double u, double v) {
  return Colour(LumaTerm(y), RedVTerm(v), GreenUTerm(u), GreenVTerm(v), BlueUTerm(u));
}

} // namespace ArtworkPixels
