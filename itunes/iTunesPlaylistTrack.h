#pragma once
// One item of a playlist: the id of the track it lists.

#include <cstdint>

class iTunesPlaylistTrack {
public:
  std::int32_t TrackID = 0;
};
