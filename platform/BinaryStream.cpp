/*
 * Implements the stream's reads and writes. Memory streams copy straight from the held bytes and
 * move their own position; device streams go through the QIODevice. Every read is clamped to End,
 * which a Bound narrows for its lifetime and restores when it goes. A read that gets fewer bytes
 * than asked goes through NoteShortRead, which sets EOF, keeps the first and last offsets and
 * counts it. Integers are built byte by byte in the chosen order, so bytes missing at the end read
 * as zero.
 */
#include "BinaryStream.h"

#include "Exceptions.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <type_traits>

std::unique_ptr<BinaryStream> BinaryStream::Open(const FolderItem& file, bool writable) {
  auto device = std::make_unique<QFile>(file.NativePath());
  // The folder check comes first, so a folder is refused with the same IOException as a failed
  // open.
  if (file.Directory() || !device->open(writable ? QIODevice::ReadWrite : QIODevice::ReadOnly))
    throw IOException(QStringLiteral("Cannot open \"%1\": %2").arg(file.NativePath(), device->errorString()));
  return std::make_unique<BinaryStream>(std::move(device));
}

std::unique_ptr<BinaryStream> BinaryStream::Create(const FolderItem& file) {
  auto device = std::make_unique<QFile>(file.NativePath());
  // Truncate empties an existing file, and ReadWrite keeps the new stream readable as well.
  if (!device->open(QIODevice::ReadWrite | QIODevice::Truncate))
    throw IOException(
        QStringLiteral("Cannot create \"%1\": %2").arg(file.NativePath(), device->errorString()));
  return std::make_unique<BinaryStream>(std::move(device));
}

BinaryStream::BinaryStream(const QByteArray& data)
    : _bytes(data), _data(_bytes.constData()), _length(_bytes.size()) {}

// The buffer is written in place and may grow, so _lengthKnown stays false and Length asks the
// buffer each time.
BinaryStream::BinaryStream(QByteArray* bytes) {
  auto buffer = std::make_unique<QBuffer>(bytes);
  buffer->open(QIODevice::ReadWrite);
  _device = std::move(buffer);
}

BinaryStream::BinaryStream(std::unique_ptr<QIODevice> device) : _device(std::move(device)) {
  // Only a read-only device has its length cached, because a writable one can grow.
  if (_device && _device->isOpen() && !_device->isWritable()) {
    _length = _device->size();
    _lengthKnown = true;
  }
}

BinaryStream::~BinaryStream() = default;

BinaryStream::Bound::Bound(BinaryStream& stream, std::int64_t end) : _stream(&stream), _saved(stream._end) {
  // Taking the min with the current end means a bound never widens an outer one, and a negative
  // end becomes 0. For example, with End at 100, NarrowTo(150) keeps 100.
  stream._end = std::min(stream._end, std::max<std::int64_t>(end, 0));
}

BinaryStream::Bound::Bound(Bound&& other) noexcept : _stream(other._stream), _saved(other._saved) {
  // The moved-from bound no longer restores the end, so only the last owner puts the saved end
  // back.
  other._stream = nullptr;
}

BinaryStream::Bound::~Bound() {
  if (_stream) _stream->_end = _saved;
}

std::int64_t BinaryStream::DevicePosition() const {
  return _device->pos();
}

void BinaryStream::SetPosition(std::int64_t position) {
  const std::int64_t clamped = std::clamp<std::int64_t>(position, 0, End());
  if (_device)
    _device->seek(clamped);
  else
    _position = clamped;
  // A seek clears EOF but keeps the sticky record of reads past the end.
  _eof = false;
}

std::int64_t BinaryStream::DeviceLength() const {
  return _device->size();
}

bool BinaryStream::EndOfFile() const {
  return _eof || Remaining() == 0;
}

void BinaryStream::NoteShortRead(std::int64_t at) {
  _eof = true;
  if (_firstReadPastEnd < 0) _firstReadPastEnd = at;
  _lastReadPastEnd = at;
  ++_shortReads;
}

std::int64_t BinaryStream::ReadBytes(char* out, std::int64_t size) {
  if (size <= 0) return 0;
  const std::int64_t at = Position();
  // With Position at 96 and End at 100, asking for 8 bytes reads 4 and records a short read at 96.
  const std::int64_t n = std::min(size, std::max<std::int64_t>(0, End() - at));
  std::int64_t got = 0;
  if (n > 0) {
    if (_device) {
      got = std::max<qint64>(0, _device->read(out, n));
    } else {
      std::memcpy(out, _data + at, static_cast<std::size_t>(n));
      _position += n;
      got = n;
    }
  }
  // A device read that returns fewer bytes also counts, including an error, since -1 is clamped to
  // 0.
  if (got < size) NoteShortRead(at);
  return got;
}

const char* BinaryStream::Peek(std::int64_t count) const {
  if (_device || count < 0 || std::min(_end, _length) - _position < count) return nullptr;
  return _data + _position;
}

std::uint64_t BinaryStream::ReadRawSlowly(int size) {
  std::uint64_t word = 0; // bytes missing at the end of data stay zero
  char bytes[8] = {};
  ReadBytes(bytes, size);
  for (int i = 0; i < size; ++i) {
    // For the bytes 0x12 0x34, big-endian gives 0x1234 and little-endian gives 0x3412.
    const int shift = LittleEndian ? 8 * i : 8 * (size - 1 - i);
    word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << shift;
  }
  return word;
}

float BinaryStream::ReadSingle() {
  const auto bits = static_cast<std::uint32_t>(ReadRaw<4>());
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

double BinaryStream::ReadDouble() {
  const std::uint64_t bits = ReadRaw<8>();
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

QByteArray BinaryStream::Read(std::int64_t count) {
  if (count <= 0) return {};
  const std::int64_t at = Position();
  const std::int64_t n = std::min(count, Remaining());
  // The short read is noted before the empty-result return, so a read made right at End still
  // counts.
  if (n < count) NoteShortRead(at);
  if (n <= 0) return {};
  if (!_device) {
    QByteArray bytes(_data + _position, static_cast<qsizetype>(n));
    _position += n;
    return bytes;
  }
  return _device->read(n);
}

void BinaryStream::WriteRaw(std::uint64_t value, int size) {
  char bytes[8];
  for (int i = 0; i < size; ++i) {
    const int shift = LittleEndian ? 8 * i : 8 * (size - 1 - i);
    bytes[i] = static_cast<char>((value >> shift) & 0xFF);
  }
  // A memory stream made from a const QByteArray has no device, so this throws IOException.
  Write(QByteArray(bytes, size));
}

void BinaryStream::WriteUInt8(std::uint8_t v) {
  WriteRaw(v, 1);
}
void BinaryStream::WriteUInt16(std::uint16_t v) {
  WriteRaw(v, 2);
}
void BinaryStream::WriteUInt32(std::uint32_t v) {
  WriteRaw(v, 4);
}
void BinaryStream::WriteUInt64(std::uint64_t v) {
  WriteRaw(v, 8);
}

void BinaryStream::WriteDouble(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  WriteRaw(bits, 8);
}

void BinaryStream::Write(const QByteArray& bytes) {
  if (!_device) throw IOException(QStringLiteral("Write failed: the stream is read-only"));
  if (_device->write(bytes) != bytes.size()) throw IOException(QStringLiteral("Write failed"));
}

void BinaryStream::Flush() {
  // Only a QFile is flushed; other devices are left as they are.
  if (auto* file = qobject_cast<QFile*>(_device.get())) file->flush();
}

void BinaryStream::Close() {
  if (_device) {
    _device->close();
    return;
  }
  // After this a memory stream has Length 0, so any later read gives nothing and is recorded as
  // short.
  _bytes.clear();
  _data = nullptr;
  _length = 0;
  _position = 0;
}
