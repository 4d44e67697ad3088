// Turns one stored rendition into a picture: its thumbnail file, positioned at
// the rendition, read by the decoder of its pixel layout.
#include "ArtworkHelper.h"
#include "iPodImageFormat.h"

#include <BinaryStream.h>
#include <Picture.h>
#include <QLoggingCategory>
#include <ReadOnlyFile.h>
#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcArtwork, "snapwick.artwork")

using GlobalEnums::PixelFormat;

// Only JPEG and PNG files are read from the thumbnail files.
bool StartsLikeImageFile(QByteArrayView head) {
  return head.startsWith("\xFF\xD8\xFF") || head.startsWith("\x89PNG\r\n\x1A\n");
}

std::shared_ptr<Picture> RGB565(const QByteArray& bytes, const iPodImageFormat& format, QString* why) {
  return ArtworkHelper::RGB565ToPicture(bytes, static_cast<std::int32_t>(format.Width()),
                                        static_cast<std::int32_t>(format.Height()),
                                        ArtworkHelper::RGB565IsBigEndian(format.FormatId()), why);
}

// An image file's byte count is what its record says, so that what the file's
// header claims is judged against its own bytes and not against the renditions
// after it; a record that says none gets at most what the largest picture
// decoded from it could take.
std::int64_t ImageFileSize(const iPodImageFormat& format) {
  return format.ImageSize() > 0 ? std::int64_t{format.ImageSize()} : 4 * Picture::MaxDecodedPixels;
}

QByteArray ImageFileOf(const QByteArray& bytes, const iPodImageFormat& format) {
  const auto size = static_cast<qsizetype>(std::min<std::int64_t>(ImageFileSize(format), bytes.size()));
  return QByteArray::fromRawData(bytes.constData(), size);
}

// Raw layouts take at most two bytes a pixel of the table's size.
std::int64_t RawSize(const iPodImageFormat& format) {
  return std::int64_t{2} * format.Width() * format.Height();
}

// How far from its offset a rendition's decoder may read.
std::int64_t Extent(const iPodImageFormat& format) {
  switch (format.PixelFormat()) {
  case PixelFormat::FullResolution:
    return ImageFileSize(format);
  case PixelFormat::ImageFileData:
    return std::max(ImageFileSize(format), RawSize(format));
  default:
    return RawSize(format);
  }
}

// Image-file renditions that hold no image file are raw 5-6-5 pixels on many
// devices; they are read so whenever there are enough bytes for the table's size.
std::shared_ptr<Picture> ImageFileOrRGB565(const QByteArray& bytes, const iPodImageFormat& format,
                                           QString* why) {
  const std::int64_t rawSize = RawSize(format);
  const QByteArray imageFile = ImageFileOf(bytes, format);
  if (!StartsLikeImageFile(QByteArrayView(imageFile).first(std::min<qsizetype>(8, imageFile.size())))) {
    if (rawSize > 0 && bytes.size() >= rawSize) return RGB565(bytes, format, why);
    *why = QStringLiteral("neither a JPEG or PNG picture nor %1 bytes of raw pixels (found %2)")
               .arg(rawSize)
               .arg(bytes.size());
    return nullptr;
  }
  // Raw pixels can begin like an image file too.
  auto picture = ArtworkHelper::String1081RGB555ToPicture(imageFile, why);
  if (picture || rawSize <= 0 || bytes.size() < rawSize) return picture;
  return RGB565(bytes, format, why);
}

std::shared_ptr<Picture> Decode(const QByteArray& bytes, const iPodImageFormat& format, QString* why) {
  const auto width = static_cast<std::int32_t>(format.Width());
  const auto height = static_cast<std::int32_t>(format.Height());
  BinaryStream stream(bytes);
  switch (format.PixelFormat()) {
  case PixelFormat::FullResolution:
    return ArtworkHelper::String1081RGB555ToPicture(ImageFileOf(bytes, format), why);
  case PixelFormat::ImageFileData:
    return ImageFileOrRGB565(bytes, format, why);
  case PixelFormat::RGB555:
    return ArtworkHelper::String3008RGB555ToPicture(stream, width, height, why);
  case PixelFormat::YUV422Interlaced:
    return ArtworkHelper::String1019ToPicture(stream, width, height, why);
  case PixelFormat::YUV420Planar:
    return ArtworkHelper::String1067ToPicture(stream, width, height, why);
  }
  *why =
      QStringLiteral("pixel format %1 has no decoder").arg(static_cast<std::int32_t>(format.PixelFormat()));
  return nullptr;
}

} // namespace

namespace ArtworkHelper {

// The format finds its thumbnail file through the device object that read it,
// which is the one passed here.
std::shared_ptr<Picture> LoadArtworkBitmapFromIThmb(const std::shared_ptr<DatabaseDevice>&,
                                                    const iPodImageFormat& format) {
  QString why;
  // The thumbnail file is opened once for every rendition in it; each reads its own bytes.
  const QByteArray bytes = format.ThumbnailFile()->Read(format.FileOffset(), Extent(format));
  const std::shared_ptr<Picture> picture = Decode(bytes, format, &why);
  if (!picture)
    qCWarning(lcArtwork, "format %u at offset %u of %s: %s", format.FormatId(), format.FileOffset(),
              qPrintable(format.FilePath()), qPrintable(why));
  return picture;
}

} // namespace ArtworkHelper

std::shared_ptr<Picture> iPodImageFormat::PictureFromFile() const {
  return ArtworkHelper::LoadArtworkBitmapFromIThmb(DeviceObject(), *this);
}
