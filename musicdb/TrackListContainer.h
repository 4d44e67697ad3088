#pragma once
// The body of the track section (type 1): the track list record.

#include "ListSectionBody.h"

class TrackListContainer : public ListSectionBody<TrackList> {
public:
  using ListSectionBody::ListSectionBody;
  std::shared_ptr<TrackList> GetTrackList() const { return _childSection; }
};
