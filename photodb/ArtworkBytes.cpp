// Rules about the bytes of stored renditions that need no picture: the byte
// order of raw 5-6-5 renditions, and where a JPEG file ends.
#include "ArtworkBytes.h"

#include <cstring>

namespace {

using std::int64_t;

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

bool RGB565IsBigEndian(std::uint32_t formatId) {
  return formatId == 1013 || formatId == 1023;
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
