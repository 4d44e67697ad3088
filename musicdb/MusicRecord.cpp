/*
 * Shared reading steps for music records: stepping over a header's tail without copying it,
 * reading a record whose children are all data objects, and taking the record's bytes once its
 * extent is known.
 */
#include "MusicRecord.h"

#include "DataObjectList.h"

#include <BinaryStream.h>
#include <algorithm>

namespace {
constexpr std::int64_t kSmallestDataObject = 24;
} // namespace

QByteArray MusicRecord::UnusedHeader() const {
  return _bytes.Bytes(_requiredHeaderSize, static_cast<std::int64_t>(_headerSize) - _requiredHeaderSize);
}

void MusicRecord::ReadToHeaderEnd(BinaryStream& stream) {
  SkipToHeaderEnd(stream, stream.Position() - _requiredHeaderSize);
}

void MusicRecord::SkipToHeaderEnd(BinaryStream& stream, std::int64_t start) {
  // Clamped so the stream never moves back or past its end. For example, start 100, header 388,
  // required 258 and end 450 stop at 450, noting a tail at 358 with 92 of its 130 bytes.
  const std::int64_t reach = std::clamp<std::int64_t>(start + _headerSize, stream.Position(), stream.End());
  stream.SetPosition(reach);
  if (reach < start + _headerSize)
    NoteShortHeader(stream, start + _requiredHeaderSize, reach - start - _requiredHeaderSize);
}

void MusicRecord::KeepBytes(const BinaryStream& stream, std::int64_t start) {
  _bytes = RecordBytes::Before(stream, stream.Position() - start, KeepsViews());
}

void MusicRecord::ReadWithDataObjects(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                                      const QString& identifier, DataObjectList& objects) {
  const std::int64_t start = stream.Position();
  if (!ReadRecordStart(device, stream, identifier)) return;
  _sectionSize = stream.ReadInt32();
  const std::int32_t count = stream.ReadInt32();
  ReadInside(stream, start, [&] {
    SkipToHeaderEnd(stream, start);
    objects.Reserve(Room(count, stream, kSmallestDataObject));
    ReadChildren(count, stream, "mhod", [&] { return objects.ReadOne(device, stream, start); });
  });
  // Taken after the children so the kept bytes reach over the header and every data object read.
  KeepBytes(stream, start);
}
