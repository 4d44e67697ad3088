/*
 * Reads a section record: after the common record start it takes the section size and type, then,
 * within the section's total size, reads the rest of the header, keeps the record's bytes, and
 * builds and reads a body chosen by the type. GetSectionSize is the body's.
 */
#include "ListContainerHeader.h"

#include "AlbumListContainer.h"
#include "PlaylistListContainer.h"
#include "PlaylistListV2Container.h"
#include "TrackListContainer.h"
#include "UnknownListContainer.h"

#include <BinaryStream.h>
#include <Exceptions.h>

void ListContainerHeader::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  // On a failed start check no body is made, which is why GetListContainer can return null.
  if (!ReadRecordStart(device, stream, QStringLiteral("mhsd"))) return;
  _sectionSize = stream.ReadInt32();
  _type = stream.ReadInt32();
  // A list section ends with its total size too, whatever its list's counts say.
  ReadInside(stream, start, [&] {
    ReadToHeaderEnd(stream);
    KeepBytes(stream, start);
    // MakeBody switches on _type, so it must follow the read of the type; its shared_from_this
    // requires this header to be owned by a shared_ptr.
    _childElement = MakeBody();
    _childElement->Read(device, stream);
  });
}

std::shared_ptr<BaseDatabaseElement> ListContainerHeader::MakeBody() {
  // The body refers back to its section; the section owns the body.
  const std::shared_ptr<ListContainerHeader> self = shared_from_this();
  using Type = GlobalEnums::MHSDSectionType;
  switch (static_cast<Type>(_type)) {
  case Type::Tracks:
    return std::make_shared<TrackListContainer>(self);
  case Type::Playlists:
    return std::make_shared<PlaylistListContainer>(self);
  case Type::PlaylistsV2:
    return std::make_shared<PlaylistListV2Container>(self);
  case Type::Albums:
    return std::make_shared<AlbumListContainer>(self);
  // Any type value not listed gets an UnknownListContainer, so every header that passes its check
  // gets a body.
  default:
    return std::make_shared<UnknownListContainer>(self);
  }
}

std::int32_t ListContainerHeader::GetSectionSize() {
  return RequireObject(_childElement, "mhsd: section without body")->GetSectionSize();
}
