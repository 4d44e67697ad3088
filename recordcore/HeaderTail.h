#pragma once
// The header bytes of a record that its reader does not know, kept as they
// are in a single pointer: the all-zero tails that nearly every record has
// share process-wide copies, and only other bytes are held by the record.

#include <QByteArray>
#include <cstdint>
#include <utility>

class BinaryStream;

class HeaderTail {
public:
  HeaderTail() = default;
  HeaderTail(const HeaderTail& other);
  HeaderTail(HeaderTail&& other) noexcept : _bytes(other._bytes) { other._bytes = nullptr; }
  HeaderTail& operator=(const HeaderTail& other);
  HeaderTail& operator=(HeaderTail&& other) noexcept {
    std::swap(_bytes, other._bytes);
    return *this;
  }
  ~HeaderTail();

  // Reads `count` bytes from `stream` (fewer at its end, none for a negative count).
  static HeaderTail Read(BinaryStream& stream, std::int64_t count);

  const QByteArray& Bytes() const;

private:
  explicit HeaderTail(const QByteArray* bytes) : _bytes(bytes) {}
  bool Owned() const;

  const QByteArray* _bytes = nullptr; // null: no bytes
};
