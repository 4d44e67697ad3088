/*
 * Reads a file list section's body: the base record, then the one file list inside it. Its size is
 * the owning section's header plus the list's size.
 */
#include "IThmbFileListContainer.h"

#include "IThmbFileList.h"
#include "ListContainerHeaderArtwork.h"

#include <Exceptions.h>

void IThmbFileListContainer::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  BaseDatabaseElement::Read(device, stream);
  _childSection = std::make_shared<IThmbFileList>();
  _childSection->Read(device, stream);
}

std::int32_t IThmbFileListContainer::GetSectionSize() {
  // The section is held weakly, so lock gives null once the section is gone.
  const auto header = RequireObject(_header.lock(), "file list without its section");
  return static_cast<std::int32_t>(static_cast<std::int64_t>(header->HeaderSize()) +
                                   RequireObject(_childSection, "file list container: no list")->GetSectionSize());
}
