#pragma once
// A binary stream over a file or a memory buffer with a selectable byte order
// (big-endian unless LittleEndian is set). Positions are 64-bit. Reading past
// the end gives what there is (integers padded with zero bytes) and sets EOF;
// no read allocates more than the bytes that remain.

#include "FolderItem.h"

#include <QByteArray>
#include <QIODevice>
#include <cstdint>
#include <memory>

class BinaryStream {
public:
  // Opens an existing file for reading (or reading and writing); raises IOException.
  static std::unique_ptr<BinaryStream> Open(const FolderItem& file, bool writable = false);
  // Creates (or truncates) a file for writing; raises IOException.
  static std::unique_ptr<BinaryStream> Create(const FolderItem& file);

  // A read-only stream over a copy of `data`.
  explicit BinaryStream(const QByteArray& data);
  // A stream that reads and writes `buffer` in place.
  explicit BinaryStream(QByteArray* buffer);
  explicit BinaryStream(std::unique_ptr<QIODevice> device);
  ~BinaryStream();

  bool LittleEndian = false;

  std::int64_t Position() const;
  void SetPosition(std::int64_t position);  // clamped to 0..Length
  std::int64_t Length() const;
  std::int64_t Remaining() const;
  bool EndOfFile() const;  // the framework's EOF (a macro name in C)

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
  // Up to `count` bytes; fewer at the end of data; none for a negative count.
  QByteArray Read(std::int64_t count);

  void WriteUInt8(std::uint8_t v);
  void WriteUInt16(std::uint16_t v);
  void WriteUInt32(std::uint32_t v);
  void WriteUInt64(std::uint64_t v);
  void WriteInt32(std::int32_t v) { WriteUInt32(static_cast<std::uint32_t>(v)); }
  void WriteInt64(std::int64_t v) { WriteUInt64(static_cast<std::uint64_t>(v)); }
  void WriteDouble(double v);
  void Write(const QByteArray& bytes);  // raises IOException when not all was written

  void Flush();
  void Close();

private:
  std::uint64_t ReadRaw(int size);
  void WriteRaw(std::uint64_t value, int size);
  std::unique_ptr<QIODevice> _device;
  bool _eof = false;
};
