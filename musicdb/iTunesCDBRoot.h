#pragma once
// The root record of the compressed music database ("iTunesCDB"): the same
// header, then one zlib stream that inflates to the sections.

#include "iTunesDBRoot.h"

class iTunesCDBRoot : public iTunesDBRoot {
public:
  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  // The header size alone.
  std::int32_t GetSectionSize() override { return _headerSize; }
};
