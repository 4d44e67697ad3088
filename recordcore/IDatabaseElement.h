#pragma once
// What every record and data-object class of the device databases offers.

#include <cstdint>
#include <memory>

class BinaryStream;
class DatabaseDevice;

class IDatabaseElement {
public:
  virtual ~IDatabaseElement() = default;
  virtual void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) = 0;
  virtual void Write(BinaryStream& stream) = 0;
  virtual std::int32_t GetSectionSize() = 0;
};
