/*
 * Implements the image-file codec with Qt. Decoding goes through Picture and hands the image's
 * pixels to the caller's callback while the image is alive. PNG encoding wraps the caller's pixels
 * in a QImage and writes them into the given byte array.
 */
#include "QtImageFiles.h"

#include <Picture.h>
#include <QBuffer>
#include <QImageWriter>

bool QtImageFiles::Decode(const QByteArray& file, const PixelsUser& use, QString* why) const {
  const auto picture = Picture::FromData(file, why);
  if (!picture) return false;
  const QImage& image = picture->Image();
  return use(image.constBits(), image.width(), static_cast<int>(image.bytesPerLine()), image.height());
}

bool QtImageFiles::EncodePng(const std::uint8_t* pixels, int width, int stride, int height, QByteArray& png,
                             QString* why) const {
  // The QImage reads the caller's buffer in place, as 32-bit pixels with the given stride.
  const QImage image(pixels, width, height, stride, QImage::Format_RGB32);
  png.resize(0);
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (writer.write(image)) return true;
  if (why) *why = writer.errorString();
  return false;
}

const QtImageFiles& QtImageFiles::Instance() {
  // A function-local static: built once, on the first call, and shared by Install and every later
  // caller.
  static const QtImageFiles codec;
  return codec;
}

void QtImageFiles::Install() {
  ImageFileCodec::Install(&Instance());
}
