/*
 * Reads a playlist record and answers for its name and flags from its kept bytes. The header gives
 * the data object count and then the item count; the data objects follow the header and the items
 * follow them. Binding to tracks is a separate, later step, taken once the track list is known.
 */
#include "Playlist.h"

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
// Matches the required header size PlaylistItem sets, and bounds how much room the announced item
// count may reserve.
constexpr std::int64_t kSmallestItem = 36;
} // namespace

Playlist::Playlist() {
  SetIdentifier("mhyp");
  _requiredHeaderSize = 48;
  _headerSize = 108;
}

void Playlist::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  if (!ReadRecordStart(device, stream, QStringLiteral("mhyp"))) return;
  _sectionSize = stream.ReadInt32();
  const std::int32_t objectCount = stream.ReadInt32();
  const std::int32_t itemCount = stream.ReadInt32();
  ReadInside(stream, start, [&] {
    SkipToHeaderEnd(stream, start);
    ReadChildren(objectCount, stream, "mhod", [&] { return _dataObjects.ReadOne(device, stream, start); });
    // The header and the data objects; the items keep their own bytes.
    KeepBytes(stream, start);
    ReadItems(device, stream, itemCount);
  });
}

void Playlist::ReadItems(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                         std::int32_t count) {
  _playlistItems.reserve(Room(count, stream, kSmallestItem));
  ReadChildren(count, stream, "mhip", [&] {
    auto item = Make<PlaylistItem>(stream);
    item->Read(device, stream);
    _playlistItems.push_back(item);
    // An item whose header was cut short is still kept; whether it got past its header is what
    // ReadChildren receives.
    return item->HeaderPassed();
  });
}

bool Playlist::IsSmartPlaylist() const {
  return _dataObjects.HasType(kSmartRulesType) || _dataObjects.HasType(kSmartPreferencesType);
}

std::int16_t Playlist::StringObjectCount() const {
  // A playlist that was not read whole announces one string object, as a new record does.
  return HeaderPassed() ? Field<std::int16_t>(40) : 1;
}

std::int32_t Playlist::GetSectionSize() {
  // Summed in 64 bits so a total of header, items and data objects beyond the 32-bit range
  // saturates instead of wrapping.
  return platform::SaturatingCast<std::int32_t>(std::int64_t{HeaderSizePlus(_playlistItems)} +
                                                _dataObjects.SectionSizes(Bytes()));
}

std::vector<std::shared_ptr<BaseMHODElement>> Playlist::DataObjects() const {
  return _dataObjects.Objects(Bytes());
}

std::shared_ptr<StringMHOD> Playlist::GetDataElement(std::int32_t type) {
  return _dataObjects.TextObject(Bytes(), type);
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
