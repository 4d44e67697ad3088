#pragma once
// The root record of the compressed music database ("iTunesCDB"): the same
// header, then one zlib stream that inflates to the sections.

#include "iTunesDBRoot.h"

class iTunesCDBRoot : public iTunesDBRoot {
public:
  // The compressed block inflates to at most this many times its length, and
  // never past kMaxDatabaseBytes: inflation stops there, and what it gave so
  // far is read as a database cut short. Real databases compress about 13 times.
  static constexpr std::int64_t kInflationFactor = 100;
  static std::int64_t InflationLimit(std::int64_t compressedLength);

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  // The header size alone.
  std::int32_t GetSectionSize() override { return _headerSize; }
};
