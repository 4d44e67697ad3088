/*
 * Keeps a section body as the bytes between its section header's end and the section's announced
 * size.
 */
#include "RawSectionBody.h"

#include "ListContainerHeader.h"

#include <BinaryStream.h>

void RawSectionBody::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  BaseDatabaseElement::Read(device, stream);
  const auto header = Header();
  _unk1 = stream.Read(static_cast<std::int64_t>(header->SectionSize()) - header->HeaderSize());
}

std::int32_t RawSectionBody::GetSectionSize() {
  return Header()->SectionSize();
}
