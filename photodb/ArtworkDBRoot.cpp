/*
 * Reads the root record of the photo database, its fixed fields and then its list containers, each
 * kept in file order; GetSectionSize and GetChildSection work only from what Read stored.
 */
#include "ArtworkDBRoot.h"

#include "ListContainerHeaderArtwork.h"

#include <BinaryStream.h>

void ArtworkDBRoot::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  // On a false start nothing more is read, and every field keeps the value it had.
  if (!ReadRecordStart(device, stream, QStringLiteral("mhfd"))) return;
  _sectionSize = stream.ReadInt32();
  _unk1 = stream.ReadInt32();
  _unk2 = stream.ReadInt32();
  _listContainerCount = stream.ReadInt32();
  _unk3 = stream.ReadInt32();
  _nextImageId = stream.ReadUInt32();
  ReadInside(stream, start, [&] {
    ReadToHeaderEnd(stream);
    ReadChildren(_listContainerCount, stream, "mhsd", [&] {
      auto section = std::make_shared<ListContainerHeaderArtwork>();
      section->Read(device, stream);
      _childSections.push_back(section);
      return section->HeaderPassed();
    });
  });
}

std::int32_t ArtworkDBRoot::GetSectionSize() {
  // Sums the header and the sections rather than returning the size that was read: for example, a
  // header of 132 bytes with sections of 100 and 200 gives 432.
  std::int64_t size = _headerSize;
  for (const auto& section : _childSections)
    size += section->GetSectionSize();
  return static_cast<std::int32_t>(size);
}

std::shared_ptr<ListContainerHeaderArtwork>
ArtworkDBRoot::GetChildSection(GlobalEnums::MHSDArtworkSectionType type) {
  for (const auto& section : _childSections) {
    if (section->Type() == static_cast<std::int32_t>(type)) return section;
    platform::Yield();
  }
  return nullptr;
}
