#pragma once
// A section record ("mhsd") of the music database: its header, then a body
// chosen by the section type.

#include "MusicEnums.h"
#include "MusicRecord.h"

class ListContainerHeader : public MusicRecord, public std::enable_shared_from_this<ListContainerHeader> {
public:
  ListContainerHeader() { _requiredHeaderSize = 16; }

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  // The body's size (the list bodies add this header's size themselves).
  std::int32_t GetSectionSize() override;
  virtual std::int32_t HeaderSize() const { return _headerSize; }
  virtual std::int32_t SectionSize() const { return _sectionSize; }
  // The body; null when the header check failed.
  virtual std::shared_ptr<BaseDatabaseElement> GetListContainer() const { return _childElement; }
  virtual std::int32_t Type() const { return _type; }

private:
  std::shared_ptr<BaseDatabaseElement> MakeBody();

  std::int32_t _type = 0;
  std::shared_ptr<BaseDatabaseElement> _childElement;
};
