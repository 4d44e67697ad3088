#include "DatabaseStream.h"

#include "BaseMHODElement.h"

#include <atomic>
#include <typeinfo>

namespace {
// Tables of repeated values stay small: a hostile file of distinct values is
// kept as it is rather than indexed.
constexpr qsizetype kMaxShared = 4096;
} // namespace

DatabaseStream::DatabaseStream(const QByteArray& bytes, std::shared_ptr<const void> owner)
    : BinaryStream(bytes), _owner(std::move(owner)) {
  LittleEndian = true;
}

DatabaseStream::~DatabaseStream() = default;

DatabaseStream* DatabaseStream::Of(BinaryStream& stream) {
  // The class is final: comparing the type asks far less than a dynamic_cast,
  // and readers ask for every record.
  return typeid(stream) == typeid(DatabaseStream) ? static_cast<DatabaseStream*>(&stream) : nullptr;
}

std::size_t DatabaseStream::NextKind() {
  static std::atomic<std::size_t> next{0};
  return next++;
}

void DatabaseStream::NoteEndInsideRecord() {
  if (ReadPastEnd() && !Damage.Any())
    Damage.Note(QStringLiteral("the data ends inside a record at offset %1").arg(FirstReadPastEnd()));
}

ReadDamage* DatabaseStream::DamageOf(BinaryStream& stream) {
  DatabaseStream* database = Of(stream);
  return database ? &database->Damage : nullptr;
}

QByteArray DatabaseStream::ReadShared(BinaryStream& stream, std::int64_t count) {
  DatabaseStream* database = Of(stream);
  return database ? database->SharedBytes(stream.Read(count)) : stream.Read(count);
}

QString DatabaseStream::Shared(BinaryStream& stream, QString text) {
  DatabaseStream* database = Of(stream);
  return database ? database->SharedText(std::move(text)) : text;
}

QByteArray DatabaseStream::SharedBytes(QByteArray bytes) {
  if (bytes.isEmpty()) return bytes;
  if (const auto it = _bytes.constFind(bytes); it != _bytes.cend()) return it.value();
  if (_bytes.size() < kMaxShared) _bytes.insert(bytes, bytes);
  return bytes;
}

QString DatabaseStream::SharedText(QString text) {
  if (text.isEmpty()) return text;
  if (const auto it = _texts.constFind(text); it != _texts.cend()) return it.value();
  if (_texts.size() < kMaxShared) _texts.insert(text, text);
  return text;
}

const DatabaseStream::KeptString* DatabaseStream::FindString(QByteArrayView bytes) const {
  const auto it = _strings.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
  return it == _strings.cend() ? nullptr : &it.value();
}

void DatabaseStream::KeepString(QByteArrayView bytes, std::shared_ptr<BaseMHODElement> record,
                                std::int64_t length) {
  if (_strings.size() >= kMaxShared) return;
  _strings.insert(bytes.toByteArray(), KeptString{std::move(record), length});
}
