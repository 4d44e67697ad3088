/*
 * Reads a section record: its section size and type, then a body made for that type and read from
 * the same stream. The section's size is its body's size, and each list container adds this
 * section's header size itself.
 */
#include "ListContainerHeaderArtwork.h"

#include "IThmbFileListContainer.h"
#include "ImageAlbumListContainer.h"
#include "ImageListContainer.h"
#include "UnknownListContainerArtwork.h"

#include <BinaryStream.h>
#include <Exceptions.h>

void ListContainerHeaderArtwork::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  if (!ReadRecordStart(device, stream, QStringLiteral("mhsd"))) return;
  _sectionSize = stream.ReadInt32();
  _type = stream.ReadInt32();
  ReadInside(stream, start, [&] {
    ReadToHeaderEnd(stream);
    // MakeBody calls shared_from_this, so a shared_ptr must already own this section when Read
    // runs.
    _childSection = MakeBody();
    _childSection->Read(device, stream);
  });
}

std::shared_ptr<BaseDatabaseElement> ListContainerHeaderArtwork::MakeBody() {
  // The body refers back to its section; the section owns the body.
  const std::shared_ptr<ListContainerHeaderArtwork> self = shared_from_this();
  // Types 1, 2 and 3 choose the image, album and file list bodies; any other value gets the
  // unknown body rather than failing.
  switch (_type) {
  case 1:
    return std::make_shared<ImageListContainer>(self);
  case 2:
    return std::make_shared<ImageAlbumListContainer>(self);
  case 3:
    return std::make_shared<IThmbFileListContainer>(self);
  default:
    return std::make_shared<UnknownListContainerArtwork>(self);
  }
}

std::int32_t ListContainerHeaderArtwork::GetSectionSize() {
  return RequireObject(_childSection, "mhsd: section without body")->GetSectionSize();
}
