#pragma once
// A section record "mhsd": its header, then a body chosen by the section type.

#include "BaseDatabaseElement.h"
#include "IDatabaseElement.h"

class ListContainerHeaderArtwork : public BaseDatabaseElement,
                                   public std::enable_shared_from_this<ListContainerHeaderArtwork> {
public:
  ListContainerHeaderArtwork() { _requiredHeaderSize = 16; }

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream&) {}
  virtual std::int32_t HeaderSize() const { return _headerSize; }
  virtual std::int32_t SectionSize() const { return _sectionSize; }
  // The body; null when the header check failed.
  virtual std::shared_ptr<BaseDatabaseElement> GetListContainer() const { return _childSection; }
  virtual std::int32_t Type() const { return _type; }

private:
  std::shared_ptr<BaseDatabaseElement> MakeBody();

  std::int32_t _type = 0;
  std::shared_ptr<BaseDatabaseElement> _childSection;
};
static_assert(IDatabaseElement<ListContainerHeaderArtwork>);
