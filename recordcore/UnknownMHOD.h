#pragma once
// A data object of a type its parent does not interpret, kept as raw bytes.

#include "BaseMHODElement.h"

class UnknownMHOD : public BaseMHODElement {
public:
  // Reads the body only; the header was read by a probe and set with SetHeader.
  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream&) override {}
  const QByteArray& ByteData() const { return _byteData.Bytes(); }

private:
  KeptBytes _byteData;
};
