/*
 * Reads an album item: the section size, a field kept as _unk1 and the image id, then the rest of
 * the header is skipped.
 */
#include "ImageAlbumItem.h"

#include <BinaryStream.h>

void ImageAlbumItem::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  if (!ReadRecordStart(device, stream, QStringLiteral("mhia"))) return;
  _sectionSize = stream.ReadInt32();
  _unk1 = stream.ReadInt32();
  ImageId = stream.ReadUInt32();
  ReadInside(stream, start, [&] { ReadToHeaderEnd(stream); });
}
