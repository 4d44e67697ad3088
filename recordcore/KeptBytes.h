#pragma once
// Bytes a record keeps as they are without knowing them (a header's tail, the
// body of a data object of unknown type), in a single pointer: the all-zero
// runs that nearly every record has share process-wide copies, and only other
// bytes are held by the record.

#include <QByteArray>
#include <cstdint>
#include <utility>

class BinaryStream;

class KeptBytes {
public:
  KeptBytes() = default;
  KeptBytes(const KeptBytes& other);
  KeptBytes(KeptBytes&& other) noexcept : _bits(other._bits) { other._bits = 0; }
  KeptBytes& operator=(const KeptBytes& other);
  KeptBytes& operator=(KeptBytes&& other) noexcept {
    std::swap(_bits, other._bits);
    return *this;
  }
  ~KeptBytes();

  // Reads `count` bytes from `stream` (fewer at its end, none for a negative count).
  static KeptBytes Read(BinaryStream& stream, std::int64_t count);

  const QByteArray& Bytes() const;

private:
  // The bytes' address, its lowest bit set when the record owns them (a
  // QByteArray is aligned, so that bit is free): the tell is one test, not a
  // look at where the shared runs lie.
  static constexpr std::uintptr_t kOwned = 1;
  explicit KeptBytes(const QByteArray* shared) : _bits(reinterpret_cast<std::uintptr_t>(shared)) {}
  static KeptBytes Owning(QByteArray bytes);
  const QByteArray* Pointer() const { return reinterpret_cast<const QByteArray*>(_bits & ~kOwned); }
  bool Owned() const { return (_bits & kOwned) != 0; }

  std::uintptr_t _bits = 0; // 0: no bytes
};
