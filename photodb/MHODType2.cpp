#include "MHODType2.h"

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

std::shared_ptr<iPodImageFormat> MHODType2::ArtworkFormat() const {
  // A data object that no shared pointer owns hands out its rendition unowned.
  return std::shared_ptr<iPodImageFormat>(std::const_pointer_cast<MHODType2>(weak_from_this().lock()),
                                          &_childElement);
}
