#pragma once
// Bytes of a database that a record keeps: a view into the buffer the file was
// read into, where the record's storage keeps that buffer alive (see
// DatabaseStream::Make), else a copy of their own. A record of the music
// database keeps its whole self so, and answers for its fields, texts and
// header tail from those bytes: a track costs its view, not a copy of each.

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <type_traits>

class BinaryStream;

class RecordBytes {
public:
  RecordBytes() = default;
  RecordBytes(const RecordBytes& other);
  RecordBytes(RecordBytes&& other) noexcept;
  RecordBytes& operator=(RecordBytes other) noexcept;
  ~RecordBytes();

  // The `count` bytes before `stream`'s position (fewer where the data begin
  // later), as a view when `view`, else copied; the stream does not move. A
  // stream that does not hold its bytes in memory gives none.
  static RecordBytes Before(const BinaryStream& stream, std::int64_t count, bool view);

  const char* Data() const { return _data; }
  std::int64_t Size() const { return _size; }
  // Up to `count` bytes from `offset`, copied; fewer where the bytes end.
  QByteArray Bytes(std::int64_t offset, std::int64_t count) const;
  // The little-endian value at `offset`; 0 where the bytes end before it, as
  // a stream reads past the end of its data.
  template <class T> T Word(std::int64_t offset) const;

private:
  const char* _data = nullptr;
  std::uint32_t _size = 0;
  bool _owned = false;
};

template <class T> T RecordBytes::Word(std::int64_t offset) const {
  static_assert(std::is_integral_v<T>);
  using Unsigned = std::make_unsigned_t<T>;
  Unsigned value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    if (offset + static_cast<std::int64_t>(i) < _size)
      value |= static_cast<Unsigned>(static_cast<Unsigned>(static_cast<unsigned char>(_data[offset + i]))
                                     << (8 * i));
  return static_cast<T>(value);
}
