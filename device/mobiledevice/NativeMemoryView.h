#pragma once
// A window onto memory at an address that a native library handed out. It has
// no size of its own: how far it is read is the caller's affair, so callers read
// only what the library's own records promise is there.

#include <QByteArray>
#include <cstdint>
#include <cstring>

class NativeMemoryView {
public:
  explicit NativeMemoryView(std::uintptr_t address) : _address(address) {}

  std::uintptr_t Address() const { return _address; }
  std::uint8_t UInt8Value(std::int64_t offset) const { return *At(offset); }
  std::uint32_t UInt32Value(std::int64_t offset) const {
    std::uint32_t value = 0;
    std::memcpy(&value, At(offset), sizeof value);
    return value;
  }
  std::int32_t Int32Value(std::int64_t offset) const {
    return static_cast<std::int32_t>(UInt32Value(offset));
  }
  QByteArray StringValue(std::int64_t offset, std::int64_t length) const {
    return QByteArray(reinterpret_cast<const char*>(At(offset)), static_cast<qsizetype>(length));
  }

private:
  const std::uint8_t* At(std::int64_t offset) const {
    return reinterpret_cast<const std::uint8_t*>(_address + static_cast<std::uintptr_t>(offset));
  }
  std::uintptr_t _address;
};
