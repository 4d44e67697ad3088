#pragma once
// The format-id table and the loading of a stored rendition into a picture.
// The pictures need Qt Gui: they live in the part of the photo database that
// links it (snapwick_photodb_pictures); the table and the byte rules do not.

#include "ArtworkBytes.h"
#include "ArtworkDimensions.h"
#include "GlobalEnums.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <cstdint>
#include <memory>

class BinaryStream;
class Picture;
class DatabaseDevice;
class iPodImageFormat;

namespace ArtworkHelper {

// The picture of one rendition, from its thumbnail file;
// null when it cannot be decoded.
std::shared_ptr<Picture> LoadArtworkBitmapFromIThmb(const std::shared_ptr<DatabaseDevice>& device,
                                                    const iPodImageFormat& format);

std::shared_ptr<Picture> String1081RGB555ToPicture(const QByteArray& imageFileData);
std::shared_ptr<Picture> String1067ToPicture(BinaryStream& stream, std::int32_t width, std::int32_t height);
// The colour of luma and colour-difference levels (0..255) stored in video
// range; the two YUV layouts share the one conversion (ArtworkPixels).
QRgb YUV2RGB1067(double y, double u, double v);
QRgb YUV2RGB1019(double y, double u, double v);
std::shared_ptr<Picture> String1019ToPicture(BinaryStream& stream, std::int32_t width, std::int32_t height);
QRgb CLCL2RGBEven(std::int32_t group);
QRgb CLCL2RGBOdd(std::int32_t group);
std::shared_ptr<Picture> String3008RGB555ToPicture(BinaryStream& stream, std::int32_t width,
                                                   std::int32_t height);

// ---- Helpers of the loader and the decoders (owned by the decoder code) ----
// The decoders above with the reason for a nil picture in `why`.
std::shared_ptr<Picture> String1081RGB555ToPicture(const QByteArray& imageFileData, QString* why);
std::shared_ptr<Picture> String3008RGB555ToPicture(BinaryStream& stream, std::int32_t width,
                                                   std::int32_t height, QString* why);
std::shared_ptr<Picture> String1019ToPicture(BinaryStream& stream, std::int32_t width, std::int32_t height,
                                             QString* why);
std::shared_ptr<Picture> String1067ToPicture(BinaryStream& stream, std::int32_t width, std::int32_t height,
                                             QString* why);
// Raw 16-bit 5-6-5 pixels, which devices store under many ids that the table
// calls image files. The first width x height x 2 bytes are used.
std::shared_ptr<Picture> RGB565ToPicture(const QByteArray& bytes, std::int32_t width, std::int32_t height,
                                         bool bigEndian, QString* why = nullptr);
// ---- end of the decoders' helpers ----

} // namespace ArtworkHelper
