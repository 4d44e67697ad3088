#pragma once
// A binary stream over a file or a memory buffer with a selectable byte order
// (big-endian unless LittleEndian is set). Positions are 64-bit. Reading past
// the end gives what there is (integers padded with zero bytes) and sets EOF;
// no read allocates more than the bytes that remain.
//
// A stream made from a QByteArray reads that memory directly, with no device
// call per read: a database parsed from one buffer costs no system call per
// record. A reader of nested records can narrow the end of data to the record
// it reads (NarrowTo), so nothing inside a record reads beyond it.

#include "FolderItem.h"

#include <QByteArray>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

class BinaryStream {
public:
  // Opens an existing file for reading (or reading and writing); raises IOException.
  static std::unique_ptr<BinaryStream> Open(const FolderItem& file, bool writable = false);
  // Creates (or truncates) a file for writing; raises IOException.
  static std::unique_ptr<BinaryStream> Create(const FolderItem& file);

  // A read-only stream over `data` (shared, not copied: a QByteArray made with
  // fromRawData must outlive the stream).
  explicit BinaryStream(const QByteArray& data);
  // A stream that reads and writes `buffer` in place.
  explicit BinaryStream(QByteArray* buffer);
  explicit BinaryStream(std::unique_ptr<QIODevice> device);
  virtual ~BinaryStream();
  BinaryStream(const BinaryStream&) = delete;
  BinaryStream& operator=(const BinaryStream&) = delete;

  bool LittleEndian = false;

  // Inline: a database reader asks for them several times for every record.
  std::int64_t Position() const { return _device ? DevicePosition() : _position; }
  void SetPosition(std::int64_t position); // clamped to 0..End
  // All of the data, whatever End is.
  std::int64_t Length() const { return !_device || _lengthKnown ? _length : DeviceLength(); }
  // Where reading stops: Length, or a narrower bound.
  std::int64_t End() const { return std::min(_end, Length()); }
  // From Position to End.
  std::int64_t Remaining() const { return std::max<std::int64_t>(0, End() - Position()); }
  bool EndOfFile() const; // the framework's EOF (a macro name in C)

  // Sticky: true once any read asked for bytes beyond End, wherever the stream
  // was moved afterwards. FirstReadPastEnd is where that read began, else -1.
  bool ReadPastEnd() const { return _firstReadPastEnd >= 0; }
  std::int64_t FirstReadPastEnd() const { return _firstReadPastEnd; }
  // How many reads so far asked for bytes beyond End, and where the last began
  // (-1 before any): a reader of nested records tells by the count whether the
  // record it just read ran past its own end.
  std::int64_t ShortReads() const { return _shortReads; }
  std::int64_t LastReadPastEnd() const { return _lastReadPastEnd; }
  // How many things wrong with the data its readers noted (AddFinding): a
  // reader of nested records tells by the count whether one inside was.
  std::int64_t Findings() const { return _findings; }
  void AddFinding() { ++_findings; }

  // Narrows End to `end` (never widens it) until the bound goes out of scope.
  class Bound {
  public:
    Bound(Bound&& other) noexcept;
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;
    Bound& operator=(Bound&&) = delete;
    ~Bound();

  private:
    friend class BinaryStream;
    Bound(BinaryStream& stream, std::int64_t end);
    BinaryStream* _stream;
    std::int64_t _saved;
  };
  [[nodiscard]] Bound NarrowTo(std::int64_t end) { return Bound(*this, end); }

  std::uint8_t ReadUInt8() { return static_cast<std::uint8_t>(ReadRaw<1>()); }
  std::int8_t ReadInt8() { return static_cast<std::int8_t>(ReadRaw<1>()); }
  std::uint16_t ReadUInt16() { return static_cast<std::uint16_t>(ReadRaw<2>()); }
  std::int16_t ReadInt16() { return static_cast<std::int16_t>(ReadRaw<2>()); }
  std::uint32_t ReadUInt32() { return static_cast<std::uint32_t>(ReadRaw<4>()); }
  std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadRaw<4>()); }
  std::uint64_t ReadUInt64() { return ReadRaw<8>(); }
  std::int64_t ReadInt64() { return static_cast<std::int64_t>(ReadRaw<8>()); }
  float ReadSingle();
  double ReadDouble();
  // Up to `count` bytes, copied; fewer at the end of data; none for a negative count.
  QByteArray Read(std::int64_t count);
  // The same into `out`, which holds at least `count` bytes; returns how many came.
  std::int64_t ReadBytes(char* out, std::int64_t count);
  // The next `count` bytes in place, without reading them: a memory stream
  // with that many bytes before End gives them, any other gives null.
  const char* Peek(std::int64_t count) const;

  void WriteUInt8(std::uint8_t v);
  void WriteUInt16(std::uint16_t v);
  void WriteUInt32(std::uint32_t v);
  void WriteUInt64(std::uint64_t v);
  void WriteInt32(std::int32_t v) { WriteUInt32(static_cast<std::uint32_t>(v)); }
  void WriteInt64(std::int64_t v) { WriteUInt64(static_cast<std::uint64_t>(v)); }
  void WriteDouble(double v);
  void Write(const QByteArray& bytes); // raises IOException when not all was written

  void Flush();
  void Close();

private:
  static constexpr std::int64_t kUnbounded = std::numeric_limits<std::int64_t>::max();

  // One load and at most one byte swap, inline: database readers take
  // millions of words. Near the end of data or from a device, the slow way.
  template <int Size> std::uint64_t ReadRaw() {
    using Word =
        std::conditional_t<Size == 1, std::uint8_t,
                           std::conditional_t<Size == 2, std::uint16_t,
                                              std::conditional_t<Size == 4, std::uint32_t, std::uint64_t>>>;
    static_assert(sizeof(Word) == Size);
    if (_device || _end - _position < Size || _length - _position < Size) return ReadRawSlowly(Size);
    Word word;
    std::memcpy(&word, _data + _position, Size);
    _position += Size;
    return LittleEndian ? qFromLittleEndian(word) : qFromBigEndian(word);
  }
  std::uint64_t ReadRawSlowly(int size);
  std::int64_t DevicePosition() const;
  std::int64_t DeviceLength() const;
  void NoteShortRead(std::int64_t at);
  void WriteRaw(std::uint64_t value, int size);

  // Memory streams: the bytes themselves. Device streams: _device.
  QByteArray _bytes;
  const char* _data = nullptr;
  std::int64_t _length = 0;
  std::int64_t _position = 0;
  std::unique_ptr<QIODevice> _device;
  bool _lengthKnown = false; // a read-only device: its length is asked once

  std::int64_t _end = kUnbounded;
  std::int64_t _firstReadPastEnd = -1;
  std::int64_t _lastReadPastEnd = -1;
  std::int64_t _shortReads = 0;
  std::int64_t _findings = 0;
  bool _eof = false;
};
