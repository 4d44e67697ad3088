/*
 * Keeps an unknown section's body as raw bytes, sized from the header it hangs from; that header
 * is held weakly and must still exist when either method runs.
 */
#include "UnknownListContainerArtwork.h"

#include "ListContainerHeaderArtwork.h"

#include <BinaryStream.h>
#include <Exceptions.h>

void UnknownListContainerArtwork::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  BaseDatabaseElement::Read(device, stream);
  const auto header = RequireObject(_header.lock(), "section body without its section");
  // A section of 100 bytes with a 12-byte header reads 88 bytes.
  _unk1 = stream.Read(static_cast<std::int64_t>(header->SectionSize()) - header->HeaderSize());
}

std::int32_t UnknownListContainerArtwork::GetSectionSize() {
  return RequireObject(_header.lock(), "section body without its section")->SectionSize();
}
