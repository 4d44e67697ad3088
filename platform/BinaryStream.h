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
#include <cstdint>
#include <limits>
#include <memory>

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

  std::int64_t Position() const;
  void SetPosition(std::int64_t position); // clamped to 0..End
  std::int64_t Length() const;             // all of the data, whatever End is
  std::int64_t End() const;                // where reading stops: Length, or a narrower bound
  std::int64_t Remaining() const;          // from Position to End
  bool EndOfFile() const;                  // the framework's EOF (a macro name in C)

  // Sticky: true once any read asked for bytes beyond End, wherever the stream
  // was moved afterwards. FirstReadPastEnd is where that read began, else -1.
  bool ReadPastEnd() const { return _firstReadPastEnd >= 0; }
  std::int64_t FirstReadPastEnd() const { return _firstReadPastEnd; }
  // How many reads so far asked for bytes beyond End, and where the last began
  // (-1 before any): a reader of nested records tells by the count whether the
  // record it just read ran past its own end.
  std::int64_t ShortReads() const { return _shortReads; }
  std::int64_t LastReadPastEnd() const { return _lastReadPastEnd; }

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

  std::uint8_t ReadUInt8();
  std::int8_t ReadInt8();
  std::uint16_t ReadUInt16();
  std::int16_t ReadInt16();
  std::uint32_t ReadUInt32();
  std::int32_t ReadInt32();
  std::uint64_t ReadUInt64();
  std::int64_t ReadInt64();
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

  template <int Size> std::uint64_t ReadRaw();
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
  bool _eof = false;
};
