#include "Playlist.h"

#include "MHODFactory.h"
#include "PlaylistItem.h"
#include "Track.h"

#include <AppServices.h>
#include <BaseMHODElement.h>
#include <BinaryStream.h>
#include <StringMHOD.h>
#include <unordered_set>

namespace {
constexpr std::int32_t kNameType = 1;
constexpr std::int32_t kSmartPreferencesType = 50;
constexpr std::int32_t kSmartRulesType = 51;
constexpr std::int64_t kSmallestItem = 36;
} // namespace

Playlist::Playlist() {
  SetIdentifier("mhyp");
  _requiredHeaderSize = 48;
  _headerSize = 108;
}

void Playlist::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  if (!ReadRecordStart(device, stream, QStringLiteral("mhyp"))) return;
  std::int32_t dataObjectCount = 0;
  std::int32_t itemCount = 0;
  ReadFields(stream, dataObjectCount, itemCount);
  ReadToHeaderEnd(stream);
  ReadChildren(dataObjectCount, stream, "mhod", [&] {
    bool passed = false;
    auto object = MHODFactory::ReadMHOD(device, stream, &passed);
    if (object->Type() == kSmartRulesType || object->Type() == kSmartPreferencesType) _isSmartPlaylist = true;
    _dataObjects.push_back(std::move(object));
    return passed;
  });
  _playlistItems.reserve(Room(itemCount, stream, kSmallestItem));
  ReadChildren(itemCount, stream, "mhip", [&] {
    auto item = std::make_shared<PlaylistItem>();
    item->Read(device, stream);
    _playlistItems.push_back(item);
    return item->HeaderPassed();
  });
}

void Playlist::ReadFields(BinaryStream& stream, std::int32_t& dataObjectCount, std::int32_t& itemCount) {
  _sectionSize = stream.ReadInt32();
  dataObjectCount = stream.ReadInt32();
  itemCount = stream.ReadInt32();
  _isMaster = stream.ReadUInt8();
  _unk1 = stream.Read(3);
  _timeStamp = stream.ReadInt32();
  _id = stream.ReadUInt64();
  _unk3 = stream.ReadInt32();
  _stringObjectCount = stream.ReadInt16();
  _isPodcast = stream.ReadInt16();
  _sortField = stream.ReadInt32();
}

std::int32_t Playlist::GetSectionSize() {
  return HeaderSizePlus(_dataObjects, _playlistItems);
}

std::shared_ptr<StringMHOD> Playlist::GetDataElement(std::int32_t type) {
  return BaseDatabaseElement::GetChildByType(_dataObjects, type);
}

QString Playlist::Name() {
  if (const auto name = GetDataElement(kNameType)) return name->Data();
  return IsMaster() ? QStringLiteral("iPod") : QStringLiteral("Unnamed");
}

void Playlist::ResolveTracks(const TrackList* tracks) {
  // A set beside the list keeps a master playlist of tens of thousands of items linear.
  std::unordered_set<const ::Track*> bound;
  for (const auto& track : _bindingTrackList)
    bound.insert(track.get());
  for (const auto& item : _playlistItems) {
    item->ResolveTrack(tracks);
    if (const auto track = item->Track(); track && bound.insert(track.get()).second)
      _bindingTrackList.push_back(track);
    platform::Yield();
  }
}

void Playlist::UpdateSummaryData() {
  App().MsgBox(QStringLiteral("need to implement this"));
}
