/*
 * Wraps one rendition inside its data object. Reading and sizing pass through to that rendition,
 * and ArtworkFormatOf shares it out under the data object's ownership.
 */
#include "MHODType2.h"

#include <DatabaseStream.h>

MHODType2::MHODType2() {
  _requiredHeaderSize = 16;
  _type = 2;
}

void MHODType2::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  _childElement.Read(device, stream);
}

std::int32_t MHODType2::GetSectionSize() {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(_headerSize) + _childElement.GetSectionSize());
}

std::shared_ptr<MHODType2> MHODType2::Make(BinaryStream& stream) {
  DatabaseStream* database = DatabaseStream::Of(stream);
  // A database stream makes it through its own Make; any other stream gets a separate allocation.
  return database ? database->Make<MHODType2>() : std::make_shared<MHODType2>();
}

std::shared_ptr<iPodImageFormat> MHODType2::ArtworkFormatOf(const std::shared_ptr<MHODType2>& object) {
  // Uses the aliasing constructor: the result points at the member but keeps the whole data object
  // alive.
  return object ? std::shared_ptr<iPodImageFormat>(object, &object->_childElement) : nullptr;
}
