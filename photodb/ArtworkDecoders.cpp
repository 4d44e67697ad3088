// Placeholder bodies until the decoders land.
#include "ArtworkHelper.h"

#include <Picture.h>

namespace ArtworkHelper {

std::shared_ptr<Picture> String1081RGB555ToPicture(const QByteArray&) { return nullptr; }
std::shared_ptr<Picture> String1067ToPicture(BinaryStream&, std::int32_t, std::int32_t) { return nullptr; }
QRgb YUV2RGB1067(double, double, double) { return 0; }
QRgb YUV2RGB1019(double, double, double) { return 0; }
std::shared_ptr<Picture> String1019ToPicture(BinaryStream&, std::int32_t, std::int32_t) { return nullptr; }
QRgb CLCL2RGBEven(std::int32_t) { return 0; }
QRgb CLCL2RGBOdd(std::int32_t) { return 0; }
std::shared_ptr<Picture> String3008RGB555ToPicture(BinaryStream&, std::int32_t, std::int32_t) { return nullptr; }

} // namespace ArtworkHelper
