/*
 * Declares the root record: Read fills the fields in file order and appends one
 * ListContainerHeaderArtwork per section, which the accessors and GetChildSection then expose.
 */
#pragma once
// The root record "mhfd" of the photo database and its sections.

#include "BaseDatabaseElement.h"
#include "GlobalEnums.h"
#include "IDatabaseElement.h"

class ListContainerHeaderArtwork;

class ArtworkDBRoot : public BaseDatabaseElement {
public:
  ArtworkDBRoot() { _requiredHeaderSize = 32; }

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream&) {}
  // The first section of `type` in file order, or null.
  virtual std::shared_ptr<ListContainerHeaderArtwork>
  GetChildSection(GlobalEnums::MHSDArtworkSectionType type);

  std::uint32_t NextImageId() const { return _nextImageId; }
  void SetNextImageId(std::uint32_t id) { _nextImageId = id; }
  std::int32_t ListContainerCount() const { return _listContainerCount; }
  const std::vector<std::shared_ptr<ListContainerHeaderArtwork>>& ChildSections() const {
    return _childSections;
  }

private:
  std::int32_t _unk1 = 0;
  std::int32_t _unk2 = 0;
  std::int32_t _listContainerCount = 0;
  std::int32_t _unk3 = 0;
  std::uint32_t _nextImageId = 0;
  // Shared with every caller of ChildSections or GetChildSection; Read appends to it, so it holds
  // the sections in the order of the file.
  std::vector<std::shared_ptr<ListContainerHeaderArtwork>> _childSections;
};
// Compilation fails if the class stops meeting the IDatabaseElement requirements.
static_assert(IDatabaseElement<ArtworkDBRoot>);
