/*
 * Reads an "mhif" record: the shared header start, the section size and three words, then the
 * header's remaining bytes, kept inside the record.
 */
#include "IThmbFile.h"

#include <BinaryStream.h>

void IThmbFile::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  if (!ReadRecordStart(device, stream, QStringLiteral("mhif"))) return;
  _sectionSize = stream.ReadInt32();
  _unk1 = stream.ReadUInt32();
  _formatId = stream.ReadUInt32();
  _imageSize = stream.ReadUInt32();
  ReadInside(stream, start, [&] { ReadToHeaderEnd(stream); });
}
