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
  KeptBytes(KeptBytes&& other) noexcept : _bytes(other._bytes) { other._bytes = nullptr; }
  KeptBytes& operator=(const KeptBytes& other);
  KeptBytes& operator=(KeptBytes&& other) noexcept {
    std::swap(_bytes, other._bytes);
    return *this;
  }
  ~KeptBytes();

  // Reads `count` bytes from `stream` (fewer at its end, none for a negative count).
  static KeptBytes Read(BinaryStream& stream, std::int64_t count);

  const QByteArray& Bytes() const;

private:
  explicit KeptBytes(const QByteArray* bytes) : _bytes(bytes) {}
  bool Owned() const;

  const QByteArray* _bytes = nullptr; // null: no bytes
};
