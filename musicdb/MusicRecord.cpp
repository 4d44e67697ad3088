#include "MusicRecord.h"

#include <BinaryStream.h>
#include <algorithm>

QByteArray MusicRecord::UnusedHeader() const {
  return _bytes.Bytes(_requiredHeaderSize, static_cast<std::int64_t>(_headerSize) - _requiredHeaderSize);
}

void MusicRecord::ReadToHeaderEnd(BinaryStream& stream) {
  SkipToHeaderEnd(stream, stream.Position() - _requiredHeaderSize);
}

void MusicRecord::SkipToHeaderEnd(BinaryStream& stream, std::int64_t start) {
  const std::int64_t reach = std::clamp<std::int64_t>(start + _headerSize, stream.Position(), stream.End());
  stream.SetPosition(reach);
  if (reach < start + _headerSize)
    NoteShortHeader(stream, start + _requiredHeaderSize, reach - start - _requiredHeaderSize);
}

void MusicRecord::KeepBytes(const BinaryStream& stream, std::int64_t start) {
  _bytes = RecordBytes::Before(stream, stream.Position() - start, KeepsViews());
}
