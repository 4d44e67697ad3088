/*
 * Reads a playlist item record and binds it to the track its id names.
 */
#include "PlaylistItem.h"

#include "Track.h"
#include "TrackList.h"

#include <BaseMHODElement.h>
#include <BinaryStream.h>

PlaylistItem::PlaylistItem() {
  SetIdentifier("mhip");
  _requiredHeaderSize = 36;
  _headerSize = 76;
}

void PlaylistItem::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  ReadWithDataObjects(device, stream, QStringLiteral("mhip"), _dataObjects);
}

std::int32_t PlaylistItem::GetSectionSize() {
  return platform::SaturatingCast<std::int32_t>(_headerSize + _dataObjects.SectionSizes(Bytes()));
}

void PlaylistItem::ResolveTrack(const TrackList* tracks) {
  // With no list, or no track of that id, the item ends up without a track.
  _track = tracks ? tracks->FindById(TrackId()) : nullptr;
}
