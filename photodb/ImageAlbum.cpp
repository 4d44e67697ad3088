/*
 * Reads one album record. Its header gives a section size, the counts of string data objects and
 * of items, and the album id; the titles and then the items follow. Items are later linked to
 * images by id, through an index built for this album alone or one shared by every album. Images
 * returns only the items that were linked.
 */
#include "ImageAlbum.h"

#include "ArtworkStringMHOD.h"
#include "ImageAlbumItem.h"
#include "ImageIdIndex.h"
#include "ImageList.h"

#include <BinaryStream.h>
#include <DatabaseStream.h>
#include <RecordBlocks.h>
#include <limits>

void ImageAlbum::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  if (!ReadRecordStart(device, stream, QStringLiteral("mhba"))) return;
  _sectionSize = stream.ReadInt32();
  const std::int32_t dataObjectCount = stream.ReadInt32();
  const std::int32_t itemCount = stream.ReadInt32();
  _id = stream.ReadInt32();
  ReadInside(stream, start, [&] {
    ReadToHeaderEnd(stream);
    ReadTitles(device, stream, dataObjectCount);
    ReadItems(device, stream, itemCount);
  });
}

void ImageAlbum::ReadTitles(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                            std::int32_t count) {
  // The reservation goes through Room with 24 bytes a record, not through the raw count read from
  // the file.
  _dataObjects.reserve(Room(count, stream, 24));
  ReadChildren(count, stream, "mhod", [&] {
    auto text = std::make_shared<ArtworkStringMHOD>();
    text->Read(device, stream);
    _dataObjects.push_back(text);
    return text->HeaderPassed();
  });
}

void ImageAlbum::ReadItems(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                           std::int32_t count) {
  const std::size_t room = Room(count, stream, 20);
  _images.reserve(room);
  // Every new item comes from items.Next, whose blocks are sized by the same room as the
  // reservation.
  RecordBlocks<ImageAlbumItem> items(room);
  ReadChildren(count, stream, "mhia", [&] {
    auto item = items.Next();
    item->Read(device, stream);
    _images.push_back(item);
    // Nothing reads an item's bytes again: the master album holds one for every photo.
    DatabaseStream::ReadPast(stream, stream.Position());
    return item->HeaderPassed();
  });
}

std::int32_t ImageAlbum::GetSectionSize() {
  // The header, every title and every item are summed in 64 bits, then narrowed once at the end.
  std::int64_t size = _headerSize;
  for (const auto& object : _dataObjects) {
    size += object->GetSectionSize();
    platform::Yield();
  }
  for (const auto& item : _images) {
    size += item->GetSectionSize();
    platform::Yield();
  }
  return static_cast<std::int32_t>(size);
}

void ImageAlbum::ResolveImages(ImageList& images) {
  // Builds an index just for this call; ImageAlbumList builds one for all its albums and calls the
  // other overload.
  ResolveImages(ImageIdIndex(images));
}

void ImageAlbum::ResolveImages(const ImageIdIndex& images) {
  for (const auto& item : _images) {
    // Every item is overwritten, so resolving against another list replaces the old links; an id
    // that no image has leaves null.
    item->Artwork = images.Find(item->ImageId);
    platform::Yield();
  }
}

std::int32_t ImageAlbum::ImageCount() const {
  // Items are only made while bytes remain, so the count fits.
  return static_cast<std::int32_t>(
      std::min<std::size_t>(_images.size(), std::numeric_limits<std::int32_t>::max()));
}

std::vector<std::shared_ptr<iPodImage>> ImageAlbum::Images() const {
  std::vector<std::shared_ptr<iPodImage>> images;
  for (const auto& item : _images) {
    if (item->Artwork) images.push_back(item->Artwork);
    platform::Yield();
  }
  return images;
}

QString ImageAlbum::Title() {
  // The type 1 data object holds the title; when GetDataElement returns an empty string, the album
  // is called Unnamed.
  const QString name = GetDataElement(_dataObjects, 1);
  return name.isEmpty() ? QStringLiteral("Unnamed") : name;
}
