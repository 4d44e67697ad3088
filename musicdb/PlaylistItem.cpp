#include "PlaylistItem.h"

#include "Track.h"
#include "TrackList.h"

#include <BaseMHODElement.h>
#include <BinaryStream.h>

namespace {
constexpr std::int64_t kSmallestDataObject = 24;
} // namespace

PlaylistItem::PlaylistItem() {
  SetIdentifier("mhip");
  _requiredHeaderSize = 36;
  _headerSize = 76;
}

void PlaylistItem::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  if (!ReadRecordStart(device, stream, QStringLiteral("mhip"))) return;
  _sectionSize = stream.ReadInt32();
  const std::int32_t count = stream.ReadInt32();
  ReadInside(stream, start, [&] {
    SkipToHeaderEnd(stream, start);
    _dataObjects.Reserve(Room(count, stream, kSmallestDataObject));
    ReadChildren(count, stream, "mhod", [&] { return _dataObjects.ReadOne(device, stream, start); });
  });
  KeepBytes(stream, start);
}

std::int32_t PlaylistItem::GetSectionSize() {
  return platform::SaturatingCast<std::int32_t>(_headerSize + _dataObjects.SectionSizes(Bytes()));
}

void PlaylistItem::ResolveTrack(const TrackList* tracks) {
  _track = tracks ? tracks->FindById(TrackId()) : nullptr;
}
