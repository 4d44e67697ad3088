#pragma once
// The thumbnail file list record "mhlf". Read and kept; nothing uses it later.

#include "BaseDatabaseElement.h"
#include "IDatabaseElement.h"

class IThmbFile;

class IThmbFileList : public BaseDatabaseElement {
public:
  IThmbFileList() { _requiredHeaderSize = 12; }

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream&) {}
  const std::vector<std::shared_ptr<IThmbFile>>& Files() const { return _childSections; }

private:
  std::vector<std::shared_ptr<IThmbFile>> _childSections;
};
static_assert(IDatabaseElement<IThmbFileList>);
