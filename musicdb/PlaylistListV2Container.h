#pragma once
// The body of the playlist section in its second form (type 3), read exactly
// as the first; the podcast playlist there groups its episodes under items
// that name no track.

#include "PlaylistListContainer.h"

class PlaylistListV2Container : public PlaylistListContainer {
public:
  using PlaylistListContainer::PlaylistListContainer;
};
