#pragma once
// The format-id table and the loading of a stored rendition into a picture.

#include "GlobalEnums.h"

#include <QByteArray>
#include <QColor>
#include <cstdint>
#include <memory>

class BinaryStream;
class Picture;
class iPod;
class iPodImageFormat;

namespace ArtworkHelper {

// Fills width, height and pixel format from the table when it holds the id and
// leaves them as passed otherwise; verified is always set.
void GetArtworkDimensions(std::uint32_t formatId, std::uint32_t& width, std::uint32_t& height,
                          GlobalEnums::PixelFormat& pixelFormat, bool& verified);

// The picture of one rendition, from the local copy of its thumbnail file;
// null when it cannot be decoded.
std::shared_ptr<Picture> LoadArtworkBitmapFromIThmb(const std::shared_ptr<iPod>& device,
                                                    const iPodImageFormat& format);

std::shared_ptr<Picture> String1081RGB555ToPicture(const QByteArray& imageFileData);
std::shared_ptr<Picture> String1067ToPicture(BinaryStream& stream, std::int32_t width, std::int32_t height);
QRgb YUV2RGB1067(double y, double u, double v);
QRgb YUV2RGB1019(double y, double u, double v);
std::shared_ptr<Picture> String1019ToPicture(BinaryStream& stream, std::int32_t width, std::int32_t height);
QRgb CLCL2RGBEven(std::int32_t group);
QRgb CLCL2RGBOdd(std::int32_t group);
std::shared_ptr<Picture> String3008RGB555ToPicture(BinaryStream& stream, std::int32_t width, std::int32_t height);

// ---- Helpers of the loader and the decoders (owned by the decoder code) ----
// ---- end of the decoders' helpers ----

} // namespace ArtworkHelper
