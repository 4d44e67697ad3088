/*
 * Read fills the record's fields; until then its sizes hold the defaults the constructor sets.
 */
#pragma once
// A thumbnail file record "mhif": a format id and its rendition size.

#include "BaseDatabaseElement.h"
#include "IDatabaseElement.h"

class IThmbFile : public BaseDatabaseElement {
public:
  // The 24 required bytes are six 4-byte words: identifier, header size, section size and the
  // three words Read takes after them.
  IThmbFile() {
    _requiredHeaderSize = 24;
    _headerSize = 124;
    _sectionSize = 124;
  }

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override { return _sectionSize; }
  void Write(BinaryStream&) {}
  std::uint32_t FormatId() const { return _formatId; }
  std::uint32_t ImageSize() const { return _imageSize; }

private:
  std::uint32_t _unk1 = 0;
  std::uint32_t _formatId = 0;
  std::uint32_t _imageSize = 0;
};
static_assert(IDatabaseElement<IThmbFile>);
