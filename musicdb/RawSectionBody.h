#pragma once
// A section body kept as the raw bytes the section header announces.

#include "SectionBody.h"

class RawSectionBody : public SectionBody {
public:
  using SectionBody::SectionBody;

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  // The section's size as read.
  std::int32_t GetSectionSize() override;
  const QByteArray& Bytes() const { return _unk1; }

private:
  QByteArray _unk1;
};
