// Turns one stored rendition into a picture: the local copy of its thumbnail
// file, positioned at the rendition, read by the decoder of its pixel layout.
#include "ArtworkHelper.h"
#include "iPodImageFormat.h"

#include <BinaryStream.h>
#include <Picture.h>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcArtwork, "snapwick.artwork")

using GlobalEnums::PixelFormat;

// Only JPEG and PNG files are read from the thumbnail files.
bool StartsLikeImageFile(const QByteArray& head) {
  return head.startsWith("\xFF\xD8\xFF") || head.startsWith("\x89PNG\r\n\x1A\n");
}

std::shared_ptr<Picture> RGB565(const QByteArray& bytes, const iPodImageFormat& format, QString* why) {
  return ArtworkHelper::RGB565ToPicture(bytes, static_cast<std::int32_t>(format.Width()),
                                        static_cast<std::int32_t>(format.Height()),
                                        ArtworkHelper::RGB565IsBigEndian(format.FormatId()), why);
}

// Image-file renditions that hold no image file are raw 5-6-5 pixels on many
// devices; they are read so whenever there are enough bytes for the table's size.
// Raw renditions read only their own bytes: one thumbnail file holds hundreds.
std::shared_ptr<Picture> ImageFileOrRGB565(BinaryStream& stream, const iPodImageFormat& format,
                                           QString* why) {
  const std::int64_t start = stream.Position();
  const bool imageFile = StartsLikeImageFile(stream.Read(8));
  stream.SetPosition(start);
  const std::int64_t rawSize = std::int64_t{2} * format.Width() * format.Height();
  if (!imageFile) {
    const QByteArray raw = stream.Read(rawSize);
    if (rawSize > 0 && raw.size() >= rawSize) return RGB565(raw, format, why);
    *why = QStringLiteral("neither a JPEG or PNG picture nor %1 bytes of raw pixels (found %2)")
               .arg(rawSize)
               .arg(raw.size());
    return nullptr;
  }
  // Raw pixels can begin like an image file too.
  const QByteArray bytes = stream.Read(stream.Length());
  auto picture = ArtworkHelper::String1081RGB555ToPicture(bytes, why);
  if (picture || rawSize <= 0 || bytes.size() < rawSize) return picture;
  return RGB565(bytes, format, why);
}

std::shared_ptr<Picture> Decode(BinaryStream& stream, const iPodImageFormat& format, QString* why) {
  const auto width = static_cast<std::int32_t>(format.Width());
  const auto height = static_cast<std::int32_t>(format.Height());
  switch (format.PixelFormat()) {
  case PixelFormat::ImageFileData:
    return ImageFileOrRGB565(stream, format, why);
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
std::shared_ptr<Picture> LoadArtworkBitmapFromIThmb(const std::shared_ptr<iPod>&,
                                                    const iPodImageFormat& format) {
  QString why;
  std::shared_ptr<Picture> picture;
  if (format.PixelFormat() == PixelFormat::FullResolution) {
    picture = ArtworkHelper::String1081RGB555ToPicture(format.Data(), &why);
  } else {
    const auto stream = BinaryStream::Open(format.LocalCopy());
    stream->SetPosition(format.FileOffset());
    picture = Decode(*stream, format, &why);
    stream->Close();
  }
  if (!picture)
    qCWarning(lcArtwork, "format %u at offset %u of %s: %s", format.FormatId(), format.FileOffset(),
              qPrintable(format.FilePath()), qPrintable(why));
  return picture;
}

} // namespace ArtworkHelper
