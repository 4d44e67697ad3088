/*
 * Reads the playlist list record and then as many playlists as its header's count, keeping each
 * one even when it is cut short.
 */
#include "PlaylistList.h"

#include "Playlist.h"

#include <BinaryStream.h>

void PlaylistList::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  if (!ReadRecordStart(device, stream, QStringLiteral("mhlp"))) return;
  // The count read here is the number of playlist records that follow.
  _dataObjectCount = stream.ReadInt32();
  ReadToHeaderEnd(stream);
  // Kept before the playlists so the list's bytes hold only its header; each playlist keeps its
  // own.
  KeepBytes(stream, start);
  ReadChildren(_dataObjectCount, stream, "mhyp", [&] {
    auto playlist = Make<Playlist>(stream);
    playlist->Read(device, stream);
    _childSections.push_back(playlist);
    return playlist->HeaderPassed();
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
