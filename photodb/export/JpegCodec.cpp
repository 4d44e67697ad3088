/*
 * Wraps one TurboJPEG compressor, one decompressor and a reused output buffer. ReadHeader gives
 * the picture's size and says whether it decodes to 4:2:0 planes. The caller then decodes into
 * planes or BGRX pixels, using buffers it has sized itself. Each encode first makes the output
 * buffer as large as tjBufSize's worst case for 4:2:0, so TJFLAG_NOREALLOC never needs more. The
 * encoded file stays in _out until the next encode or Trim.
 */
#include "JpegCodec.h"

#include <turbojpeg.h>

namespace {

void SetWhy(QString* why, const QString& text) {
  // Callers that want no text pass null.
  if (why) *why = text;
}

// With NOREALLOC the library writes into the buffer it is given and never replaces it, so
// _capacity stays true. EnsureOutput must have sized the buffer first.
constexpr int kEncodeFlags = TJFLAG_ACCURATEDCT | TJFLAG_NOREALLOC;
// A progressive file with an unreasonable number of scans is refused rather
// than decoded for minutes.
constexpr int kDecodeFlags = TJFLAG_ACCURATEDCT | TJFLAG_LIMITSCANS;

} // namespace

// Either init may return null; ReadHeader and EnsureOutput check for that before use.
JpegCodec::JpegCodec() : _compressor(tjInitCompress()), _decompressor(tjInitDecompress()) {}

JpegCodec::~JpegCodec() {
  if (_compressor) tjDestroy(_compressor);
  if (_decompressor) tjDestroy(_decompressor);
  tjFree(_out);
}

// A warning (data that is odd but decodable) is no failure: readers show such
// pictures, and so does the export.
bool JpegCodec::Failed(void* handle, int status, const char* what, QString* why) const {
  // A nonzero status counts as success when the error is only a warning.
  if (status == 0 || tjGetErrorCode(handle) == TJERR_WARNING) return false;
  SetWhy(why,
         QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(tjGetErrorStr2(handle))));
  return true;
}

bool JpegCodec::ReadHeader(const std::uint8_t* jpeg, std::size_t size, Header& header, QString* why) {
  int subsampling = 0, colourspace = 0;
  // The decode methods use _decompressor unchecked, so ReadHeader must succeed first.
  if (!_decompressor) {
    SetWhy(why, QStringLiteral("no JPEG decoder"));
    return false;
  }
  const int status = tjDecompressHeader3(_decompressor, jpeg, static_cast<unsigned long>(size), &header.Width,
                                         &header.Height, &subsampling, &colourspace);
  if (status != 0) {
    SetWhy(why, QStringLiteral("JPEG header: %1").arg(QString::fromLocal8Bit(tjGetErrorStr2(_decompressor))));
    return false;
  }
  // Any other layout, such as 4:4:4 YCbCr or greyscale, gives false and is decoded to BGRX
  // instead.
  header.Planes420 = subsampling == TJSAMP_420 && colourspace == TJCS_YCbCr;
  return true;
}

bool JpegCodec::DecodeToPlanes(const std::uint8_t* jpeg, std::size_t size, const Header& header,
                               std::uint8_t* luma, std::uint8_t* blue, std::uint8_t* red, QString* why) {
  unsigned char* planes[3] = {luma, blue, red};
  // Null strides mean unpadded planes, and the header's size means a full-size decode with no
  // scaling.
  const int status = tjDecompressToYUVPlanes(_decompressor, jpeg, static_cast<unsigned long>(size), planes,
                                             header.Width, nullptr, header.Height, kDecodeFlags);
  return !Failed(_decompressor, status, "JPEG", why);
}

bool JpegCodec::DecodeToBgrx(const std::uint8_t* jpeg, std::size_t size, const Header& header,
                             std::uint8_t* pixels, QString* why) {
  // A pitch of 0 puts rows width × 4 bytes apart.
  const int status = tjDecompress2(_decompressor, jpeg, static_cast<unsigned long>(size), pixels,
                                   header.Width, 0, header.Height, TJPF_BGRX, kDecodeFlags);
  return !Failed(_decompressor, status, "JPEG", why);
}

bool JpegCodec::EnsureOutput(int width, int height, QString* why) {
  const unsigned long needed = tjBufSize(width, height, TJSAMP_420);
  // tjBufSize returns -1 for dimensions it cannot size, such as a width of 0.
  if (needed == static_cast<unsigned long>(-1) || !_compressor) {
    SetWhy(why, QStringLiteral("no JPEG encoder for %1 x %2 pixels").arg(width).arg(height));
    return false;
  }
  // The buffer only grows: a smaller picture reuses the larger buffer already there.
  if (_capacity >= needed) return true;
  tjFree(_out);
  _out = tjAlloc(static_cast<int>(needed));
  // After a failed allocation the capacity is 0, so the next call tries to allocate again.
  _capacity = _out ? needed : 0;
  if (!_out)
    SetWhy(why, QStringLiteral("no memory for a JPEG file of %1 x %2 pixels").arg(width).arg(height));
  return _out != nullptr;
}

bool JpegCodec::EncodeBgrx(const std::uint8_t* pixels, int width, int stride, int height, QString* why) {
  if (!EnsureOutput(width, height, why)) return false;
  // size goes in as the buffer's capacity and comes back as the bytes written.
  unsigned long size = _capacity;
  const int status = tjCompress2(_compressor, pixels, width, stride, height, TJPF_BGRX, &_out, &size,
                                 TJSAMP_420, kQuality, kEncodeFlags);
  // _size is set even when encoding fails, so Data and Size mean something only after a success.
  _size = size;
  return !Failed(_compressor, status, "JPEG encoder", why);
}

bool JpegCodec::EncodePlanes(const std::uint8_t* luma, const std::uint8_t* blue, const std::uint8_t* red,
                             int width, int height, QString* why) {
  if (!EnsureOutput(width, height, why)) return false;
  const unsigned char* planes[3] = {luma, blue, red};
  unsigned long size = _capacity;
  const int status = tjCompressFromYUVPlanes(_compressor, planes, width, nullptr, height, TJSAMP_420, &_out,
                                             &size, kQuality, kEncodeFlags);
  _size = size;
  return !Failed(_compressor, status, "JPEG encoder", why);
}

std::size_t JpegCodec::PlaneSize(int plane, int width, int height) {
  // A stride of 0 means rows without padding. For 101 × 75 pixels, luma is 7575 bytes and each
  // chroma plane is 51 × 38 = 1938 bytes.
  const unsigned long size = tjPlaneSizeYUV(plane, width, 0, height, TJSAMP_420);
  return size == static_cast<unsigned long>(-1) ? 0 : size;
}

void JpegCodec::Trim(std::size_t keep) {
  // A buffer larger than keep is freed whole, not shrunk, and the next encode allocates again.
  if (_capacity <= keep) return;
  tjFree(_out);
  _out = nullptr;
  _capacity = 0;
  _size = 0;
}
