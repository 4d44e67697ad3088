#include "BinaryStream.h"

#include "Exceptions.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <cstring>

std::unique_ptr<BinaryStream> BinaryStream::Open(const FolderItem& file, bool writable) {
  auto device = std::make_unique<QFile>(file.NativePath());
  if (file.Directory() || !device->open(writable ? QIODevice::ReadWrite : QIODevice::ReadOnly))
    throw IOException(QStringLiteral("Cannot open \"%1\": %2").arg(file.NativePath(), device->errorString()));
  return std::make_unique<BinaryStream>(std::move(device));
}

std::unique_ptr<BinaryStream> BinaryStream::Create(const FolderItem& file) {
  auto device = std::make_unique<QFile>(file.NativePath());
  if (!device->open(QIODevice::ReadWrite | QIODevice::Truncate))
    throw IOException(QStringLiteral("Cannot create \"%1\": %2").arg(file.NativePath(), device->errorString()));
  return std::make_unique<BinaryStream>(std::move(device));
}

BinaryStream::BinaryStream(const QByteArray& data) {
  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(data);
  buffer->open(QIODevice::ReadOnly);
  _device = std::move(buffer);
}

BinaryStream::BinaryStream(QByteArray* bytes) {
  auto buffer = std::make_unique<QBuffer>(bytes);
  buffer->open(QIODevice::ReadWrite);
  _device = std::move(buffer);
}

BinaryStream::BinaryStream(std::unique_ptr<QIODevice> device) : _device(std::move(device)) {}

BinaryStream::~BinaryStream() = default;

std::int64_t BinaryStream::Position() const { return _device ? _device->pos() : 0; }

void BinaryStream::SetPosition(std::int64_t position) {
  if (!_device) return;
  _device->seek(std::clamp<std::int64_t>(position, 0, Length()));
  _eof = false;
}

std::int64_t BinaryStream::Length() const { return _device ? _device->size() : 0; }

std::int64_t BinaryStream::Remaining() const { return std::max<std::int64_t>(0, Length() - Position()); }

bool BinaryStream::EndOfFile() const { return _eof || Remaining() == 0; }

std::uint64_t BinaryStream::ReadRaw(int size) {
  unsigned char bytes[8] = {};
  const qint64 got = _device ? _device->read(reinterpret_cast<char*>(bytes), size) : 0;
  if (got < size) _eof = true;
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    const int shift = LittleEndian ? 8 * i : 8 * (size - 1 - i);
    value |= static_cast<std::uint64_t>(bytes[i]) << shift;
  }
  return value;
}

std::uint8_t BinaryStream::ReadUInt8() { return static_cast<std::uint8_t>(ReadRaw(1)); }
std::int8_t BinaryStream::ReadInt8() { return static_cast<std::int8_t>(ReadRaw(1)); }
std::uint16_t BinaryStream::ReadUInt16() { return static_cast<std::uint16_t>(ReadRaw(2)); }
std::int16_t BinaryStream::ReadInt16() { return static_cast<std::int16_t>(ReadRaw(2)); }
std::uint32_t BinaryStream::ReadUInt32() { return static_cast<std::uint32_t>(ReadRaw(4)); }
std::int32_t BinaryStream::ReadInt32() { return static_cast<std::int32_t>(ReadRaw(4)); }
std::uint64_t BinaryStream::ReadUInt64() { return ReadRaw(8); }
std::int64_t BinaryStream::ReadInt64() { return static_cast<std::int64_t>(ReadRaw(8)); }

float BinaryStream::ReadSingle() {
  const auto bits = static_cast<std::uint32_t>(ReadRaw(4));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

double BinaryStream::ReadDouble() {
  const std::uint64_t bits = ReadRaw(8);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

QByteArray BinaryStream::Read(std::int64_t count) {
  if (count <= 0 || !_device) return {};
  const std::int64_t n = std::min(count, Remaining());
  if (n < count) _eof = true;
  if (n <= 0) return {};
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

void BinaryStream::WriteUInt8(std::uint8_t v) { WriteRaw(v, 1); }
void BinaryStream::WriteUInt16(std::uint16_t v) { WriteRaw(v, 2); }
void BinaryStream::WriteUInt32(std::uint32_t v) { WriteRaw(v, 4); }
void BinaryStream::WriteUInt64(std::uint64_t v) { WriteRaw(v, 8); }

void BinaryStream::WriteDouble(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  WriteRaw(bits, 8);
}

void BinaryStream::Write(const QByteArray& bytes) {
  if (!_device || _device->write(bytes) != bytes.size())
    throw IOException(QStringLiteral("Write failed"));
}

void BinaryStream::Flush() {
  if (auto* file = qobject_cast<QFile*>(_device.get())) file->flush();
}

void BinaryStream::Close() {
  if (_device) _device->close();
}
