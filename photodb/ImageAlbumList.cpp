/*
 * Reads the album list: a child count from its header, then that many album records in file order.
 * Its size sums the header and every album. Resolving builds one id index and shares it among all
 * albums.
 */
#include "ImageAlbumList.h"

#include "ImageAlbum.h"
#include "ImageIdIndex.h"

#include <BinaryStream.h>

void ImageAlbumList::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  if (!ReadRecordStart(device, stream, QStringLiteral("mhla"))) return;
  const std::int32_t count = stream.ReadInt32();
  ReadToHeaderEnd(stream);
  _childSections.reserve(Room(count, stream, 24));
  ReadChildren(count, stream, "mhba", [&] {
    auto album = std::make_shared<ImageAlbum>();
    album->Read(device, stream);
    _childSections.push_back(album);
    return album->HeaderPassed();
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
  // One index serves every album, instead of each album building its own through its ImageList
  // overload.
  const ImageIdIndex index(images);
  for (const auto& album : _childSections) {
    album->ResolveImages(index);
    platform::Yield();
  }
}
