#pragma once
// The body of a section of a type this reader does not know, kept raw.

#include "BaseDatabaseElement.h"
#include "IDatabaseElement.h"

class ListContainerHeaderArtwork;

class UnknownListContainerArtwork : public BaseDatabaseElement {
public:
  explicit UnknownListContainerArtwork(const std::shared_ptr<ListContainerHeaderArtwork>& header)
      : _header(header) {}

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream&) {}
  const QByteArray& Body() const { return _unk1; }

private:
  std::weak_ptr<ListContainerHeaderArtwork> _header;
  QByteArray _unk1;
};
static_assert(IDatabaseElement<UnknownListContainerArtwork>);
