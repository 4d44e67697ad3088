#pragma once
// A menu-index data object (type 52): the order of a playlist's tracks for one
// menu, as a list of entries. Kept as read; nothing in the reader sorts by it.

#include "MusicEnums.h"

#include <BaseMHODElement.h>
#include <vector>

class MenuIndexMHOD : public BaseMHODElement {
public:
  MenuIndexMHOD();
  explicit MenuIndexMHOD(GlobalEnums::MenuIndexType indexType);

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream& stream) override;

  GlobalEnums::MenuIndexType IndexType() const { return _indexType; }
  const QByteArray& Padding() const { return padding; }
  const std::vector<std::int32_t>& Indexes() const { return _indexes; }

private:
  GlobalEnums::MenuIndexType _indexType{};
  QByteArray padding;
  std::vector<std::int32_t> _indexes;
};
