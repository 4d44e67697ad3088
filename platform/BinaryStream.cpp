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
  if (file.Directory() || !device->open(writable ? QIODevice::ReadWrite : QIODevice::ReadOnly))
    throw IOException(QStringLiteral("Cannot open \"%1\": %2").arg(file.NativePath(), device->errorString()));
  return std::make_unique<BinaryStream>(std::move(device));
}

std::unique_ptr<BinaryStream> BinaryStream::Create(const FolderItem& file) {
  auto device = std::make_unique<QFile>(file.NativePath());
  if (!device->open(QIODevice::ReadWrite | QIODevice::Truncate))
    throw IOException(
        QStringLiteral("Cannot create \"%1\": %2").arg(file.NativePath(), device->errorString()));
  return std::make_unique<BinaryStream>(std::move(device));
}

BinaryStream::BinaryStream(const QByteArray& data)
    : _bytes(data), _data(_bytes.constData()), _length(_bytes.size()) {}

BinaryStream::BinaryStream(QByteArray* bytes) {
  auto buffer = std::make_unique<QBuffer>(bytes);
  buffer->open(QIODevice::ReadWrite);
  _device = std::move(buffer);
}

BinaryStream::BinaryStream(std::unique_ptr<QIODevice> device) : _device(std::move(device)) {
  if (_device && _device->isOpen() && !_device->isWritable()) {
    _length = _device->size();
    _lengthKnown = true;
  }
}

BinaryStream::~BinaryStream() = default;

BinaryStream::Bound::Bound(BinaryStream& stream, std::int64_t end) : _stream(&stream), _saved(stream._end) {
  stream._end = std::min(stream._end, std::max<std::int64_t>(end, 0));
}

BinaryStream::Bound::Bound(Bound&& other) noexcept : _stream(other._stream), _saved(other._saved) {
  other._stream = nullptr;
}

BinaryStream::Bound::~Bound() {
  if (_stream) _stream->_end = _saved;
}

std::int64_t BinaryStream::Position() const {
  if (!_device) return _position;
  return _device->pos();
}

void BinaryStream::SetPosition(std::int64_t position) {
  const std::int64_t clamped = std::clamp<std::int64_t>(position, 0, End());
  if (_device)
    _device->seek(clamped);
  else
    _position = clamped;
  _eof = false;
}

std::int64_t BinaryStream::Length() const {
  if (!_device || _lengthKnown) return _length;
  return _device->size();
}

std::int64_t BinaryStream::End() const {
  return std::min(_end, Length());
}

std::int64_t BinaryStream::Remaining() const {
  return std::max<std::int64_t>(0, End() - Position());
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
  if (got < size) NoteShortRead(at);
  return got;
}

const char* BinaryStream::Peek(std::int64_t count) const {
  if (_device || count < 0 || std::min(_end, _length) - _position < count) return nullptr;
  return _data + _position;
}

template <int Size> std::uint64_t BinaryStream::ReadRaw() {
  // One load and at most one byte swap: database readers take millions of words.
  using Word =
      std::conditional_t<Size == 1, std::uint8_t,
                         std::conditional_t<Size == 2, std::uint16_t,
                                            std::conditional_t<Size == 4, std::uint32_t, std::uint64_t>>>;
  static_assert(sizeof(Word) == Size);
  Word word = 0; // bytes missing at the end of data stay zero
  if (!_device && _end - _position >= Size && _length - _position >= Size) {
    std::memcpy(&word, _data + _position, Size);
    _position += Size;
  } else {
    ReadBytes(reinterpret_cast<char*>(&word), Size);
  }
  return LittleEndian ? qFromLittleEndian(word) : qFromBigEndian(word);
}

std::uint8_t BinaryStream::ReadUInt8() {
  return static_cast<std::uint8_t>(ReadRaw<1>());
}
std::int8_t BinaryStream::ReadInt8() {
  return static_cast<std::int8_t>(ReadRaw<1>());
}
std::uint16_t BinaryStream::ReadUInt16() {
  return static_cast<std::uint16_t>(ReadRaw<2>());
}
std::int16_t BinaryStream::ReadInt16() {
  return static_cast<std::int16_t>(ReadRaw<2>());
}
std::uint32_t BinaryStream::ReadUInt32() {
  return static_cast<std::uint32_t>(ReadRaw<4>());
}
std::int32_t BinaryStream::ReadInt32() {
  return static_cast<std::int32_t>(ReadRaw<4>());
}
std::uint64_t BinaryStream::ReadUInt64() {
  return ReadRaw<8>();
}
std::int64_t BinaryStream::ReadInt64() {
  return static_cast<std::int64_t>(ReadRaw<8>());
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
  if (auto* file = qobject_cast<QFile*>(_device.get())) file->flush();
}

void BinaryStream::Close() {
  if (_device) {
    _device->close();
    return;
  }
  _bytes.clear();
  _data = nullptr;
  _length = 0;
  _position = 0;
}
