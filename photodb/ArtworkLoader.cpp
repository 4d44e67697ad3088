// Turns one stored rendition into a picture: the local copy of its thumbnail
// file, positioned at the rendition, read by the decoder of its pixel layout.
#include "ArtworkHelper.h"
#include "iPodImageFormat.h"

#include <BinaryStream.h>
#include <MappedFile.h>
#include <Picture.h>
#include <QLoggingCategory>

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

// Image-file renditions that hold no image file are raw 5-6-5 pixels on many
// devices; they are read so whenever there are enough bytes for the table's size.
// `rest` is the thumbnail file from the rendition to its end, in place: raw
// renditions use only their own bytes of it, and an image file's reader stops
// at its end, so nothing of the hundreds of renditions after it is copied.
std::shared_ptr<Picture> ImageFileOrRGB565(const QByteArray& rest, const iPodImageFormat& format,
                                           QString* why) {
  const std::int64_t rawSize = std::int64_t{2} * format.Width() * format.Height();
  if (!StartsLikeImageFile(QByteArrayView(rest).first(std::min<qsizetype>(8, rest.size())))) {
    if (rawSize > 0 && rest.size() >= rawSize) return RGB565(rest, format, why);
    *why = QStringLiteral("neither a JPEG or PNG picture nor %1 bytes of raw pixels (found %2)")
               .arg(rawSize)
               .arg(rest.size());
    return nullptr;
  }
  // Raw pixels can begin like an image file too.
  auto picture = ArtworkHelper::String1081RGB555ToPicture(rest, why);
  if (picture || rawSize <= 0 || rest.size() < rawSize) return picture;
  return RGB565(rest, format, why);
}

std::shared_ptr<Picture> Decode(const QByteArray& rest, const iPodImageFormat& format, QString* why) {
  const auto width = static_cast<std::int32_t>(format.Width());
  const auto height = static_cast<std::int32_t>(format.Height());
  BinaryStream stream(rest);
  switch (format.PixelFormat()) {
  case PixelFormat::ImageFileData:
    return ImageFileOrRGB565(rest, format, why);
  case PixelFormat::RGB555:
    return ArtworkHelper::String3008RGB555ToPicture(stream, width, height, why);
  case PixelFormat::YUV422Interlaced:
    return ArtworkHelper::String1019ToPicture(stream, width, height, why);
  case PixelFormat::YUV420Planar:
    return ArtworkHelper::String1067ToPicture(stream, width, height, why);
  case PixelFormat::FullResolution:
    break;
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
  // One mapping of the local copy serves every rendition in it: the bytes are
  // decoded in place while this call holds the mapping.
  const auto file = format.ThumbnailFile();
  const QByteArray rest = file->View(format.FileOffset(), file->Size() - std::int64_t{format.FileOffset()});
  const std::shared_ptr<Picture> picture = format.PixelFormat() == PixelFormat::FullResolution
                                               ? ArtworkHelper::String1081RGB555ToPicture(rest, &why)
                                               : Decode(rest, format, &why);
  if (!picture)
    qCWarning(lcArtwork, "format %u at offset %u of %s: %s", format.FormatId(), format.FileOffset(),
              qPrintable(format.FilePath()), qPrintable(why));
  return picture;
}

} // namespace ArtworkHelper
