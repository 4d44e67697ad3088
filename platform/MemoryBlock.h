/*
 * Wraps a QByteArray whose size is fixed when the block is made. The typed setters overwrite bytes
 * in place and never grow it, since each access is checked against the current size.
 */
#pragma once
// A block of bytes with typed access at offsets in a selectable byte order.
// Access outside the block raises OutOfBoundsException.

#include <QByteArray>
#include <QString>
#include <cstdint>

class MemoryBlock {
public:
  MemoryBlock() = default;
  explicit MemoryBlock(std::int64_t size);
  explicit MemoryBlock(QByteArray bytes) : _bytes(std::move(bytes)) {}

  // Read on every access rather than stored with the data, so switching it reinterprets bytes
  // already in the block; it defaults to big-endian.
  bool LittleEndian = false;

  std::int64_t Size() const { return _bytes.size(); }
  const QByteArray& Bytes() const { return _bytes; }
  char* Data() { return _bytes.data(); }
  const char* Data() const { return _bytes.constData(); }

  std::uint8_t UInt8Value(std::int64_t offset) const;
  std::uint16_t UInt16Value(std::int64_t offset) const;
  std::uint32_t UInt32Value(std::int64_t offset) const;
  // The signed 32-bit forms reuse the unsigned ones and reinterpret the bits, so big-endian bytes
  // FF FF FF FE read as -2.
  std::int32_t Int32Value(std::int64_t offset) const { return static_cast<std::int32_t>(UInt32Value(offset)); }
  std::uint64_t UInt64Value(std::int64_t offset) const;
  QByteArray StringValue(std::int64_t offset, std::int64_t length) const;

  void SetUInt8Value(std::int64_t offset, std::uint8_t v);
  void SetUInt16Value(std::int64_t offset, std::uint16_t v);
  void SetUInt32Value(std::int64_t offset, std::uint32_t v);
  void SetInt32Value(std::int64_t offset, std::int32_t v) { SetUInt32Value(offset, static_cast<std::uint32_t>(v)); }
  void SetUInt64Value(std::int64_t offset, std::uint64_t v);
  void SetStringValue(std::int64_t offset, const QByteArray& bytes);

private:
  void Check(std::int64_t offset, std::int64_t length) const;
  std::uint64_t Get(std::int64_t offset, int size) const;
  void Set(std::int64_t offset, std::uint64_t value, int size);
  QByteArray _bytes;
};
