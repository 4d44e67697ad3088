#include "ImageAlbumList.h"

#include "ImageAlbum.h"

#include <BinaryStream.h>

void ImageAlbumList::Read(const std::shared_ptr<iPod>& device, BinaryStream& stream) {
  if (!ReadRecordStart(device, stream, QStringLiteral("mhla"))) return;
  const std::int32_t count = stream.ReadInt32();
  ReadToHeaderEnd(stream);
  ReadChildren(count, stream, [&] {
    auto album = std::make_shared<ImageAlbum>();
    album->Read(device, stream);
    _childSections.push_back(album);
  });
}

std::int32_t ImageAlbumList::GetSectionSize() {
  std::int64_t size = _headerSize;
  for (const auto& album : _childSections) {
    size += album->GetSectionSize();
    platform::Yield();
  }
  return static_cast<std::int32_t>(size);
}

void ImageAlbumList::ResolveImages(ImageList& images) {
  for (const auto& album : _childSections) {
    album->ResolveImages(images);
    platform::Yield();
  }
}
