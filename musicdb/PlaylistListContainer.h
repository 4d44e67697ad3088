#pragma once
// The body of the playlist section (type 2): the playlist list record.

#include "ListSectionBody.h"

class PlaylistListContainer : public ListSectionBody<PlaylistList> {
public:
  using ListSectionBody::ListSectionBody;
  std::shared_ptr<PlaylistList> GetPlaylistsList() const { return _childSection; }
};
