/*
 * Reads the image list: a child count from its header, then that many image records, each taken
 * from RecordBlocks and kept in file order. Its size sums the header and every image. GetArtByID
 * walks the list for the first image with a matching id.
 */
#include "ImageList.h"

#include "iPodImage.h"

#include <BinaryStream.h>
#include <DatabaseStream.h>
#include <RecordBlocks.h>

void ImageList::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  if (!ReadRecordStart(device, stream, QStringLiteral("mhli"))) return;
  const std::int32_t count = stream.ReadInt32();
  ReadToHeaderEnd(stream);
  // The reservation and the block size go through Room with 64 bytes a record, not through the raw
  // count.
  const std::size_t room = Room(count, stream, 64);
  _childSections.reserve(room);
  RecordBlocks<iPodImage> images(room);
  ReadChildren(count, stream, "mhii", [&] {
    auto image = images.Next();
    image->Read(device, stream);
    _childSections.push_back(image);
    // Nothing reads an image's bytes again once it is read: the list holds most of the file.
    DatabaseStream::ReadPast(stream, stream.Position());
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

// Linear in the size of the list; ImageIdIndex gives the same answer in log time when many lookups
// are made.
std::shared_ptr<iPodImage> ImageList::GetArtByID(std::uint32_t id) {
  for (const auto& image : _childSections) {
    if (image->Id() == id) return image;
    platform::Yield();
  }
  return nullptr;
}
