/*
 * Gives RecordBytes its ownership. A view shares the stream's buffer and is never freed. An owned
 * copy is allocated with new[] and freed by the destructor. Copying duplicates owned bytes and
 * shares a view's pointer; moving leaves the source empty and unowned, so its destructor frees
 * nothing.
 */
#include "RecordBytes.h"

#include <BinaryStream.h>
#include <algorithm>
#include <limits>
#include <utility>

namespace {
const char* CopyOf(const char* data, std::uint32_t size) {
  if (size == 0) return nullptr;
  char* copy = new char[size];
  std::memcpy(copy, data, size);
  return copy;
}
} // namespace

// Owned bytes are duplicated so that each object frees only its own; a view just shares the
// pointer.
RecordBytes::RecordBytes(const RecordBytes& other)
    : _data(other._owned ? CopyOf(other._data, other._size) : other._data), _size(other._size),
      _owned(other._owned) {}

RecordBytes::RecordBytes(RecordBytes&& other) noexcept
    : _data(std::exchange(other._data, nullptr)), _size(std::exchange(other._size, 0)),
      _owned(std::exchange(other._owned, false)) {}

// The argument is taken by value, so this one operator serves both copy and move assignment. The
// old contents leave with `other` and are freed when it is destroyed.
RecordBytes& RecordBytes::operator=(RecordBytes other) noexcept {
  std::swap(_data, other._data);
  std::swap(_size, other._size);
  std::swap(_owned, other._owned);
  return *this;
}

RecordBytes::~RecordBytes() {
  if (_owned) delete[] _data;
}

RecordBytes RecordBytes::Before(const BinaryStream& stream, std::int64_t count, bool view) {
  RecordBytes bytes;
  // The count is clamped to the bytes already passed: asking for 100 bytes at position 40 gives
  // 40.
  count = std::clamp<std::int64_t>(count, 0, stream.Position());
  // A database is at most 2 GiB: its records' sizes are 32-bit.
  const char* end = stream.Peek(0);
  // A stream that gives no pointer, a count of zero or a count beyond 32 bits each give an empty,
  // unowned RecordBytes.
  if (!end || count == 0 || count > std::numeric_limits<std::uint32_t>::max()) return bytes;
  bytes._size = static_cast<std::uint32_t>(count);
  bytes._owned = !view;
  // A view points back from the current position into the stream's own buffer; a copy owns its
  // bytes.
  bytes._data = view ? end - count : CopyOf(end - count, bytes._size);
  return bytes;
}

QByteArray RecordBytes::Bytes(std::int64_t offset, std::int64_t count) const {
  offset = std::clamp<std::int64_t>(offset, 0, _size);
  // The offset is clamped into [0, size] and the count to what follows it: offset 8 and count 10
  // on 12 bytes give 4 bytes.
  count = std::clamp<std::int64_t>(count, 0, _size - offset);
  return QByteArray(_data + offset, static_cast<qsizetype>(count));
}
