#pragma once
// The root record of the compressed music database ("iTunesCDB"): the same
// header, then one zlib stream that inflates to the sections.

#include "iTunesDBRoot.h"

class iTunesCDBRoot : public iTunesDBRoot {
public:
  // The most the sections may inflate to. Real databases of tens of thousands
  // of tracks stay far below it; what lies past it is not read.
  static constexpr std::int64_t kMaxInflatedBytes = std::int64_t{256} << 20;

  void Read(const std::shared_ptr<iPod>& device, BinaryStream& stream) override;
  // The header size alone.
  std::int32_t GetSectionSize() override { return _headerSize; }
};
