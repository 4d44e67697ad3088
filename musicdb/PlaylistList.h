#pragma once
// The playlist list record ("mhlp"): the body of a playlist section, followed
// by one playlist record per playlist.

#include "MusicRecord.h"

class Playlist;
class TrackList;

class PlaylistList : public MusicRecord {
public:
  PlaylistList() { _requiredHeaderSize = 12; }

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;

  // Binds every playlist's items to their tracks in `tracks` (none when null).
  void ResolveTracks(const TrackList* tracks);
  const std::vector<std::shared_ptr<Playlist>>& Playlists() const { return _childSections; }
  // The first master playlist in file order, or null.
  std::shared_ptr<Playlist> GetMasterPlaylist() const;
  std::int32_t DataObjectCount() const { return _dataObjectCount; }

private:
  std::vector<std::shared_ptr<Playlist>> _childSections;
  std::int32_t _dataObjectCount = 0;
};
