#include "MHODType2.h"

#include "iPodImageFormat.h"

MHODType2::MHODType2() : _childElement(std::make_shared<iPodImageFormat>(false)) {
  _requiredHeaderSize = 16;
  _type = 2;
}

void MHODType2::Read(const std::shared_ptr<iPod>& device, BinaryStream& stream) { _childElement->Read(device, stream); }

std::int32_t MHODType2::GetSectionSize() {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(_headerSize) + _childElement->GetSectionSize());
}
