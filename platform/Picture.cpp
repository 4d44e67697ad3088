/*
 * Keeps a QImage always in Format_RGB32: the size constructor checks its limit before allocating,
 * and the QImage constructor converts its input. Pixel access checks bounds before touching
 * scanlines. FromData picks the decoder from the data's leading bytes and checks the header's
 * claimed size before decoding. SaveAsJPEG writes through QSaveFile, so a failed save leaves the
 * target as it was.
 */
#include "Picture.h"

#include "Exceptions.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace {

const char* SniffFormat(const QByteArray& data) {
  if (data.startsWith("\xFF\xD8\xFF")) return "jpeg";
  if (data.startsWith("\x89PNG\r\n\x1A\n")) return "png";
  return nullptr;
}

void SetWhy(QString* why, const QString& text) {
  if (why) *why = text;
}

} // namespace

Picture::Picture(int width, int height) {
  // Four bytes per pixel, computed in 64 bits so width*height cannot overflow int: 20000 x 20000
  // needs 1,600,000,000 bytes and is refused if that exceeds AllocationLimitMB megabytes.
  if (width <= 0 || height <= 0 ||
      static_cast<std::int64_t>(width) * height * 4 > std::int64_t{AllocationLimitMB} * 1024 * 1024)
    throw OutOfBoundsException(QStringLiteral("Picture size %1 x %2").arg(width).arg(height));
  _image = QImage(width, height, QImage::Format_RGB32);
  if (_image.isNull()) throw OutOfBoundsException(QStringLiteral("Picture size %1 x %2").arg(width).arg(height));
  _image.fill(Qt::black);
}

Picture::Picture(QImage image)
    : _image(image.format() == QImage::Format_RGB32 ? std::move(image)
                                                     : image.convertToFormat(QImage::Format_RGB32)) {}

void Picture::SetPixel(int x, int y, QRgb rgb) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) throw OutOfBoundsException(QStringLiteral("Pixel"));
  // The top byte is forced to 0xFF, so any alpha in rgb is dropped and the pixel is stored opaque.
  Row(y)[x] = 0xFF000000u | rgb;
}

QRgb Picture::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) throw OutOfBoundsException(QStringLiteral("Pixel"));
  return reinterpret_cast<const QRgb*>(_image.constScanLine(y))[x];
}

std::shared_ptr<Picture> Picture::FromData(const QByteArray& data, QString* why) {
  const char* format = SniffFormat(data);
  if (!format) {
    SetWhy(why, QStringLiteral("not a JPEG or PNG picture"));
    return nullptr;
  }
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  // The decoder stays the one chosen from the sniffed bytes, even if the content would suggest
  // another.
  reader.setDecideFormatFromContent(false);
  reader.setAllocationLimit(AllocationLimitMB);
  const QSize size = reader.size();
  // When the header gives no valid size, the plausibility check is skipped and any failure is left
  // to read().
  if (size.isValid() && !PlausibleSize(size, data.size(), format, why)) return nullptr;
  QImage image = reader.read();
  if (image.isNull()) {
    SetWhy(why, reader.errorString());
    return nullptr;
  }
  return std::make_shared<Picture>(std::move(image));
}

bool Picture::SaveAsJPEG(const FolderItem& file, QString* why, int quality) const {
  QSaveFile target(file.NativePath());
  if (!target.open(QIODevice::WriteOnly)) {
    SetWhy(why, target.errorString());
    return false;
  }
  QImageWriter writer(&target, "jpeg");
  writer.setQuality(quality);
  if (!writer.write(_image)) {
    SetWhy(why, writer.errorString());
    target.cancelWriting();
    return false;
  }
  if (!target.commit()) {
    SetWhy(why, target.errorString());
    return false;
  }
  return true;
}
