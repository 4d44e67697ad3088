/*
 * Wraps one database file's bytes for reading. The static helpers first recognise a DatabaseStream
 * among plain BinaryStreams (Of), and fall back to plain reads otherwise, so readers may call them
 * on any stream. Equal byte runs and texts are interned in capped tables, and memory behind the
 * read is given back in steps.
 */
#include "DatabaseStream.h"

#include <atomic>
#include <typeinfo>

DatabaseStream::DatabaseStream(const QByteArray& bytes, std::shared_ptr<const void> owner,
                               std::function<void(std::int64_t)> giveBack)
    : BinaryStream(bytes), _all(bytes), _owner(std::move(owner)) {
  // Only a stream without an owner keeps the callback: with an owner, records may hold views into
  // these bytes.
  if (!_owner) _giveBack = std::move(giveBack);
  LittleEndian = true;
}

DatabaseStream::~DatabaseStream() = default;

DatabaseStream* DatabaseStream::Of(BinaryStream& stream) {
  // The class is final: comparing the type asks far less than a dynamic_cast,
  // and readers ask for every record.
  return typeid(stream) == typeid(DatabaseStream) ? static_cast<DatabaseStream*>(&stream) : nullptr;
}

std::size_t DatabaseStream::NextKind() {
  // Each kind T draws one number from this counter the first time its template runs; that number
  // indexes _perRead.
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

void DatabaseStream::ReadPast(BinaryStream& stream, std::int64_t offset) {
  // A system call is worth it only for half a megabyte at least.
  constexpr std::int64_t kStep = 512 << 10;
  DatabaseStream* database = Of(stream);
  // For example, with 300 KiB already given back, an offset of 700 KiB is only 400 KiB further on,
  // under the 512 KiB step, so nothing is given back yet.
  if (!database || !database->_giveBack || offset - database->_givenBack < kStep) return;
  database->_giveBack(offset);
  database->_givenBack = offset;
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
  // Once the table holds kMaxShared entries, new values are returned unshared.
  if (_bytes.size() < kMaxShared) _bytes.insert(bytes, bytes);
  return bytes;
}

QString DatabaseStream::SharedText(QString text) {
  if (text.isEmpty()) return text;
  if (const auto it = _texts.constFind(text); it != _texts.cend()) return it.value();
  if (_texts.size() < kMaxShared) _texts.insert(text, text);
  return text;
}

const char* DatabaseStream::BytesAt(std::int64_t offset, std::int64_t count) const {
  if (offset < 0 || count <= 0 || offset > End() - count) return nullptr;
  return _all.constData() + offset;
}
