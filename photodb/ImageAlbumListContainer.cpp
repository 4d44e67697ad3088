/*
 * Reads an album list section's body: the base record, then the one album list inside it. Its size
 * is the owning section's header plus the list's size.
 */
#include "ImageAlbumListContainer.h"

#include "ImageAlbumList.h"
#include "ListContainerHeaderArtwork.h"

#include <Exceptions.h>

void ImageAlbumListContainer::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  BaseDatabaseElement::Read(device, stream);
  _childSection = std::make_shared<::ImageAlbumList>();
  _childSection->Read(device, stream);
}

std::int32_t ImageAlbumListContainer::GetSectionSize() {
  // The section is held weakly, so lock gives null once the section is gone.
  const auto header = RequireObject(_header.lock(), "album list without its section");
  return static_cast<std::int32_t>(static_cast<std::int64_t>(header->HeaderSize()) +
                                   RequireObject(_childSection, "album list container: no list")->GetSectionSize());
}
