#pragma once
// A byte buffer with the searching and cutting the library reader works with.
// Positions are 1-based byte positions; 0 means "not found". Every operation
// clamps its positions to the buffer, so no caller can read outside it.

#include <QByteArray>
#include <QString>
#include <cstdint>

class FolderItem;

class ElfData {
public:
  ElfData() = default;
  explicit ElfData(QByteArray bytes) : _bytes(std::move(bytes)) {}
  static ElfData FromText(const QString& text) { return ElfData(text.toUtf8()); }
  // Every byte of the file; raises IOException when it cannot be read.
  static ElfData FromFile(const FolderItem& file);

  const QByteArray& Bytes() const { return _bytes; }
  std::int64_t Length() const { return _bytes.size(); }
  bool IsEmpty() const { return _bytes.isEmpty(); }
  // The byte at a 1-based position; 0 outside the buffer.
  char ByteAt(std::int64_t position) const;

  // The first occurrence of `needle` that begins at or after `start` and ends by `finish`.
  std::int64_t InStr(std::int64_t start, std::int64_t finish, const ElfData& needle) const;
  std::int64_t InByte(std::int64_t start, std::int64_t finish, char byte) const;
  // The first position at or after `start` (up to `finish`) whose byte is not white space.
  std::int64_t OutWhite(std::int64_t start, std::int64_t finish) const;
  // The last position at or before `finish` (down to `start`) whose byte is not white space.
  std::int64_t OutRevWhite(std::int64_t start, std::int64_t finish) const;

  // The bytes from `start` up to, not including, `finish`.
  ElfData Range(std::int64_t start, std::int64_t finish) const;
  ElfData Mid(std::int64_t start, std::int64_t count) const;
  QString ToString(std::int64_t start, std::int64_t count) const;
  QString ToString() const { return QString::fromUtf8(_bytes); }
  // The decimal integer written in the bytes from `start` to `end`, both included.
  std::int32_t TextInteger(std::int64_t start, std::int64_t end) const;

  ElfData operator+(const ElfData& other) const { return ElfData(_bytes + other._bytes); }
  bool operator==(const ElfData& other) const { return _bytes == other._bytes; }

  static constexpr std::int64_t End = 2147483647;

private:
  static bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  }
  std::int64_t Last(std::int64_t finish) const;
  QByteArray _bytes;
};
