#pragma once
// The body of a track or playlist section: one list record, read from where
// the section header ends. The list's own counts decide where the section's
// reading ends, not the section size.

#include "SectionBody.h"

class PlaylistList;
class TrackList;

template <class List> class ListSectionBody : public SectionBody {
public:
  using SectionBody::SectionBody;

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  // The section header's size plus the list's.
  std::int32_t GetSectionSize() override;

protected:
  std::shared_ptr<List> _childSection;
};

extern template class ListSectionBody<TrackList>;
extern template class ListSectionBody<PlaylistList>;
