#pragma once
// Reading one music record from bytes, as the database reader does.

#include <BinaryStream.h>
#include <DatabaseStream.h>
#include <MHODFactory.h>
#include <QByteArray>
#include <QTest>
#include <memory>

// Reads `record` from `bytes` as the database read does and returns where the
// stream stopped; `damage`, when given, receives the first damage noted.
template <class R> std::int64_t ReadFrom(R& record, const QByteArray& bytes, QString* damage = nullptr) {
  DatabaseStream stream(bytes);
  record.Read(nullptr, stream);
  if (damage) *damage = stream.Damage.First();
  return stream.Position();
}

// The object the factory reads from `bytes` as the database read does, where
// the stream stopped, whether the header check passed and the first damage noted.
struct ReadObject {
  std::shared_ptr<BaseMHODElement> Object;
  std::int64_t End = 0;
  bool HeaderValid = false;
  QString Damage;
};
inline ReadObject ReadMHOD(const QByteArray& bytes) {
  DatabaseStream stream(bytes);
  ReadObject read;
  read.Object = MHODFactory::ReadMHOD(nullptr, stream, &read.HeaderValid);
  read.End = stream.Position();
  read.Damage = stream.Damage.First();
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
