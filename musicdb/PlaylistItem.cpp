#include "PlaylistItem.h"

#include "MHODFactory.h"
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
  if (!ReadRecordStart(device, stream, QStringLiteral("mhip"))) return;
  _sectionSize = stream.ReadInt32();
  _dataObjectCount = stream.ReadInt32();
  _podcastGroupingFlag = stream.ReadInt32();
  _groupId = stream.ReadInt32();
  _trackId = stream.ReadInt32();
  _timeStamp = stream.ReadInt32();
  _podcastGroupParent = stream.ReadInt32();
  ReadToHeaderEnd(stream);
  ReadChildren(_dataObjectCount, stream, "mhod", [&] {
    bool passed = false;
    _childSections.push_back(MHODFactory::ReadMHOD(device, stream, &passed));
    return passed;
  });
}

std::int32_t PlaylistItem::GetSectionSize() {
  return HeaderSizePlus(_childSections);
}

void PlaylistItem::ResolveTrack(const TrackList* tracks) {
  _track = tracks ? tracks->FindById(_trackId) : nullptr;
}
