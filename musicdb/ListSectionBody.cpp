/*
 * Reads a track or playlist section body as its base part followed by one new list record, and
 * sizes it as the section header's size plus the list's.
 */
#include "ListSectionBody.h"

#include "ListContainerHeader.h"
#include "PlaylistList.h"
#include "TrackList.h"

#include <BinaryStream.h>
#include <Exceptions.h>

template <class List>
void ListSectionBody<List>::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  BaseDatabaseElement::Read(device, stream);
  _childSection = std::make_shared<List>();
  _childSection->Read(device, stream);
}

template <class List> std::int32_t ListSectionBody<List>::GetSectionSize() {
  // The sum is taken in 64 bits so two large 32-bit sizes cannot overflow before SaturatingCast
  // clamps the result to the 32-bit range.
  return platform::SaturatingCast<std::int32_t>(
      static_cast<std::int64_t>(Header()->HeaderSize()) +
      RequireObject(_childSection, "section without its list")->GetSectionSize());
}

template class ListSectionBody<TrackList>;
template class ListSectionBody<PlaylistList>;
