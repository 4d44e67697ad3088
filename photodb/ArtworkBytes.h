#pragma once
// What the bytes of a stored rendition tell without decoding a picture; the
// decoders and the export's encoder both go by them.

#include <QByteArray>
#include <cstdint>

namespace ArtworkHelper {

// The byte order of a raw 5-6-5 rendition by its format id.
bool RGB565IsBigEndian(std::uint32_t formatId);
// False for a JPEG file cut short, which readers would fill with grey below the cut.
bool JpegReachesItsEnd(const QByteArray& bytes);
// The bytes of a JPEG file up to and with its end marker; -1 when it has none.
std::int64_t JpegLength(const QByteArray& bytes);

} // namespace ArtworkHelper
