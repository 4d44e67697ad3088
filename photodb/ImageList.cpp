#include "ImageList.h"

#include "iPodImage.h"

#include <BinaryStream.h>

void ImageList::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  if (!ReadRecordStart(device, stream, QStringLiteral("mhli"))) return;
  const std::int32_t count = stream.ReadInt32();
  ReadToHeaderEnd(stream);
  _childSections.reserve(Room(count, stream, 64));
  ReadChildren(count, stream, "mhii", [&] {
    auto image = std::make_shared<iPodImage>();
    image->Read(device, stream);
    _childSections.push_back(image);
    return image->HeaderPassed();
  });
}

std::int32_t ImageList::GetSectionSize() {
  std::int64_t size = _headerSize;
  for (const auto& image : _childSections) {
    size += image->GetSectionSize();
    platform::Yield();
  }
  return static_cast<std::int32_t>(size);
}

std::shared_ptr<iPodImage> ImageList::GetArtByID(std::uint32_t id) {
  for (const auto& image : _childSections) {
    if (image->Id() == id) return image;
    platform::Yield();
  }
  return nullptr;
}
