/*
 * Checks a picture header's claimed size against two limits before any pixel is decoded. The first
 * is an absolute pixel cap. The second is a cap per byte of file, so a tiny file claiming a huge
 * picture is refused with a reason in `why`.
 */
#include "ImageLimits.h"

#include <cstring>

namespace ImageLimits {

namespace {

void SetWhy(QString* why, const QString& text) {
  if (why) *why = text;
}

} // namespace

bool PlausibleSize(const QSize& size, qsizetype bytes, const char* format, QString* why) {
  const std::int64_t pixels = std::int64_t{size.width()} * size.height();
  if (pixels > MaxDecodedPixels) {
    SetWhy(why, QStringLiteral("%1 picture claims %2 x %3 pixels, more than the %4 pixels read at most")
                    .arg(QLatin1String(format))
                    .arg(size.width())
                    .arg(size.height())
                    .arg(MaxDecodedPixels));
    return false;
  }
  // Any format other than "jpeg" gets the PNG rate; a 1,000-byte JPEG may claim at most 512,000
  // pixels, such as 800 x 640.
  const std::int64_t perByte = std::strcmp(format, "jpeg") == 0 ? MaxJpegPixelsPerByte : MaxPngPixelsPerByte;
  if (pixels > perByte * bytes) {
    SetWhy(why, QStringLiteral("%1 picture of %2 bytes claims %3 x %4 pixels, more than such a file can hold")
                    .arg(QLatin1String(format))
                    .arg(bytes)
                    .arg(size.width())
                    .arg(size.height()));
    return false;
  }
  return true;
}

} // namespace ImageLimits
