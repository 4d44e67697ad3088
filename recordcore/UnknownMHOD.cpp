/*
 * Keeps the body of an unrecognised data object as raw bytes, and gives its size as the header
 * plus those bytes.
 */
#include "UnknownMHOD.h"

#include <BinaryStream.h>

void UnknownMHOD::Read(const std::shared_ptr<DatabaseDevice>&, BinaryStream& stream) {
  _byteData = KeptBytes::Read(stream, static_cast<std::int64_t>(_sectionSize) - _headerSize);
}

std::int32_t UnknownMHOD::GetSectionSize() {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(_headerSize) + ByteData().size());
}
