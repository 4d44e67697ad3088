#pragma once
// Reading one music record from bytes, as the database reader does.

#include <BinaryStream.h>
#include <MHODFactory.h>
#include <QByteArray>
#include <QTest>
#include <memory>

// Reads `record` from `bytes` (little-endian) and returns where the stream stopped.
template <class R> std::int64_t ReadFrom(R& record, const QByteArray& bytes) {
  BinaryStream stream(bytes);
  stream.LittleEndian = true;
  record.Read(nullptr, stream);
  return stream.Position();
}

// The object the factory reads from `bytes`, where the stream stopped, and whether the header check passed.
struct ReadObject {
  std::shared_ptr<BaseMHODElement> Object;
  std::int64_t End = 0;
  bool HeaderValid = false;
};
inline ReadObject ReadMHOD(const QByteArray& bytes) {
  BinaryStream stream(bytes);
  stream.LittleEndian = true;
  ReadObject read;
  read.Object = MHODFactory::ReadMHOD(nullptr, stream, &read.HeaderValid);
  read.End = stream.Position();
  return read;
}

// The current row's value of column `name`, usable inside an expression.
template <class T> T Column(const char* name) {
  return *static_cast<T*>(QTest::qData(name, ::qMetaTypeId<T>()));
}

// `bytes` with the little-endian 32-bit word at `offset` replaced.
inline QByteArray Patched(QByteArray bytes, qsizetype offset, std::int32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[offset + i] = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
  return bytes;
}
