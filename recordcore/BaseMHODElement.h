#pragma once
// A data object ("mhod"): a 24-byte header with a type, then a body.

#include "BaseDatabaseElement.h"
#include "IDatabaseElement.h"

class BaseMHODElement : public BaseDatabaseElement {
public:
  BaseMHODElement();

  // Reads and checks the 24-byte header only; the body is its subclass's.
  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  // Reads the body (Read) of an object whose header, taken over with SetHeader,
  // a probe read from `start`: inside the object's total size when that header
  // passed its check, else from where the probe stopped.
  void ReadBody(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream, std::int64_t start,
                bool headerPassed);
  std::int32_t GetSectionSize() override;
  virtual void Write(BinaryStream&) {}
  // Takes over the header another object has read.
  virtual void SetHeader(const BaseMHODElement& other);
  virtual std::int32_t HeaderSize() const { return _headerSize; }
  virtual std::int32_t SectionSize() const { return _sectionSize; }
  virtual std::int32_t Unk1() const { return _unk1; }
  virtual std::int32_t Unk2() const { return _unk2; }
  std::int32_t Type() const { return _type; }
  void SetType(std::int32_t type) { _type = type; }

protected:
  std::int32_t _type = 0;
  std::int32_t _unk1 = 0;
  std::int32_t _unk2 = 0;
};
static_assert(IDatabaseElement<BaseMHODElement>);
