/*
 * Implements typed reads and writes over a QByteArray. Every accessor first bounds-checks through
 * Check. Get or Set then assembles or splits the value byte by byte in the order LittleEndian
 * selects at the moment of the call, so the same bytes can be read either way.
 */
#include "MemoryBlock.h"

#include "Exceptions.h"

MemoryBlock::MemoryBlock(std::int64_t size) {
  if (size < 0 || size > (std::int64_t{1} << 31) - 1) throw OutOfBoundsException(QStringLiteral("MemoryBlock size"));
  _bytes = QByteArray(static_cast<qsizetype>(size), '\0');
}

void MemoryBlock::Check(std::int64_t offset, std::int64_t length) const {
  // Compares offset with size minus length rather than offset plus length with size, so a huge
  // length cannot overflow the sum.
  if (offset < 0 || length < 0 || offset > _bytes.size() - length)
    throw OutOfBoundsException(
        QStringLiteral("Offset %1 length %2 outside a block of %3 bytes").arg(offset).arg(length).arg(_bytes.size()));
}

std::uint64_t MemoryBlock::Get(std::int64_t offset, int size) const {
  Check(offset, size);
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    // With bytes 12 34 at the offset and size 2, big-endian gives 0x1234 and little-endian 0x3412.
    const int shift = LittleEndian ? 8 * i : 8 * (size - 1 - i);
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(_bytes[static_cast<qsizetype>(offset + i)])) << shift;
  }
  return value;
}

void MemoryBlock::Set(std::int64_t offset, std::uint64_t value, int size) {
  Check(offset, size);
  for (int i = 0; i < size; ++i) {
    const int shift = LittleEndian ? 8 * i : 8 * (size - 1 - i);
    // Only the low `size` bytes of value are stored; higher bits are dropped, so SetUInt8Value
    // keeps just the last byte.
    _bytes[static_cast<qsizetype>(offset + i)] = static_cast<char>((value >> shift) & 0xFF);
  }
}

std::uint8_t MemoryBlock::UInt8Value(std::int64_t o) const { return static_cast<std::uint8_t>(Get(o, 1)); }
std::uint16_t MemoryBlock::UInt16Value(std::int64_t o) const { return static_cast<std::uint16_t>(Get(o, 2)); }
std::uint32_t MemoryBlock::UInt32Value(std::int64_t o) const { return static_cast<std::uint32_t>(Get(o, 4)); }
std::uint64_t MemoryBlock::UInt64Value(std::int64_t o) const { return Get(o, 8); }

QByteArray MemoryBlock::StringValue(std::int64_t offset, std::int64_t length) const {
  Check(offset, length);
  return _bytes.mid(offset, length);
}

void MemoryBlock::SetUInt8Value(std::int64_t o, std::uint8_t v) { Set(o, v, 1); }
void MemoryBlock::SetUInt16Value(std::int64_t o, std::uint16_t v) { Set(o, v, 2); }
void MemoryBlock::SetUInt32Value(std::int64_t o, std::uint32_t v) { Set(o, v, 4); }
void MemoryBlock::SetUInt64Value(std::int64_t o, std::uint64_t v) { Set(o, v, 8); }

void MemoryBlock::SetStringValue(std::int64_t offset, const QByteArray& bytes) {
  Check(offset, bytes.size());
  _bytes.replace(offset, bytes.size(), bytes);
}
