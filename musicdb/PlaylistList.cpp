#include "PlaylistList.h"

#include "Playlist.h"

void PlaylistList::Read(const std::shared_ptr<iPod>& device, BinaryStream& stream) {
  if (!StartRecord(device, stream, QStringLiteral("mhlp"))) return;
  _dataObjectCount = stream.ReadInt32();
  ReadToHeaderEnd(stream);
  ReadChildRecords(_dataObjectCount, stream, _childSections, [&](bool& valid) {
    auto playlist = std::make_shared<Playlist>();
    playlist->Read(device, stream);
    valid = playlist->HeaderValid();
    return playlist;
  });
}

std::int32_t PlaylistList::GetSectionSize() {
  return HeaderSizePlus(_childSections);
}

void PlaylistList::ResolveTracks(const TrackList* tracks) {
  for (const auto& playlist : _childSections) {
    playlist->ResolveTracks(tracks);
    platform::Yield();
  }
}

std::shared_ptr<Playlist> PlaylistList::GetMasterPlaylist() const {
  for (const auto& playlist : _childSections)
    if (playlist->IsMaster()) return playlist;
  return nullptr;
}
