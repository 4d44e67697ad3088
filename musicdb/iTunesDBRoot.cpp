#include "iTunesDBRoot.h"

#include "ListContainerHeader.h"
#include "PlaylistListContainer.h"
#include "PlaylistListV2Container.h"

#include <BinaryStream.h>

void iTunesDBRoot::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  if (ReadHeader(device, stream)) ReadSections(device, stream);
}

bool iTunesDBRoot::ReadHeader(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  if (!ReadRecordStart(device, stream, QStringLiteral("mhbd"))) return false;
  _sectionSize = stream.ReadInt32();
  _unk1 = stream.ReadInt32();
  _versionNumber = stream.ReadInt32();
  _listContainerCount = stream.ReadInt32();
  _id = stream.ReadUInt64();
  _unk2 = stream.Read(16);
  _hashingScheme = stream.ReadInt16();
  ReadToHeaderEnd(stream);
  KeepBytes(stream, start);
  // The sections run to the end of the file, but a file shorter than the
  // root says has lost the sections its end held.
  if (RecordEnd(stream, start) > stream.End()) _cut = true;
  return true;
}

void iTunesDBRoot::ReadSections(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  // The stored section count is not trusted: sections are read until the data end.
  ReadChildren(kUntilEndOfData, stream, "mhsd", [&] {
    auto section = std::make_shared<ListContainerHeader>();
    section->Read(device, stream);
    _childSections.push_back(section);
    return section->HeaderPassed();
  });
}

std::int32_t iTunesDBRoot::GetSectionSize() {
  return HeaderSizePlus(_childSections);
}

std::shared_ptr<ListContainerHeader> iTunesDBRoot::GetChildSection(GlobalEnums::MHSDSectionType type) const {
  for (const auto& section : _childSections) {
    if (section->Type() == static_cast<std::int32_t>(type)) return section;
    platform::Yield();
  }
  return nullptr;
}

std::shared_ptr<PlaylistList> iTunesDBRoot::GetPlaylistList() const {
  using Type = GlobalEnums::MHSDSectionType;
  if (const auto section = GetChildSection(Type::Playlists)) {
    const auto body = std::dynamic_pointer_cast<PlaylistListContainer>(section->GetListContainer());
    return body ? body->GetPlaylistsList() : nullptr;
  }
  // The second form stands in only where the first is missing from a whole
  // database: a cut file may have lost the first with its end.
  if (const auto section = _cut ? nullptr : GetChildSection(Type::PlaylistsV2)) {
    const auto body = std::dynamic_pointer_cast<PlaylistListV2Container>(section->GetListContainer());
    return body ? body->GetPlaylistsList() : nullptr;
  }
  return nullptr;
}
