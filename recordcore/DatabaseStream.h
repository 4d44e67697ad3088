#pragma once
// The stream one database file is read from: its bytes in memory, read
// little-endian, what its records found damaged, and one shared copy of what
// thousands of records repeat (texts and the path records of the renditions).

#include "ReadDamage.h"
#include "RecordBlocks.h"

#include <BinaryStream.h>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <limits>
#include <memory>
#include <vector>

class BaseMHODElement;

class DatabaseStream final : public BinaryStream {
public:
  // `owner`, when given, keeps `bytes` alive: records made with Make keep it
  // alive in turn, and may keep views into the bytes (RecordBytes).
  explicit DatabaseStream(const QByteArray& bytes, std::shared_ptr<const void> owner = {});
  ~DatabaseStream() override;

  // `stream` as a database stream; null when it is another kind.
  static DatabaseStream* Of(BinaryStream& stream);
  // Whether records made with Make keep the bytes alive.
  bool KeepsBytes() const { return static_cast<bool>(_owner); }
  // A new record made in blocks that keep the bytes alive (see RecordBlocks);
  // one of its own without an owner.
  template <class T, class... Arguments> std::shared_ptr<T> Make(Arguments&&... arguments);
  // The one object of kind T that lives as long as this read: what readers
  // share from record to record, and forget with it.
  template <class T> T& PerRead();

  ReadDamage Damage;
  // Once the read is over: a read that ran past the end of the data is damage,
  // unless a record already told what was wrong there.
  void NoteEndInsideRecord();

  // The damage record of `stream` when it is a database stream, else null.
  static ReadDamage* DamageOf(BinaryStream& stream);
  // Reads `count` bytes like BinaryStream::Read; from a database stream, bytes
  // equal to earlier ones share their storage.
  static QByteArray ReadShared(BinaryStream& stream, std::int64_t count);
  // An equal text sharing its storage with earlier equal ones (`stream` not
  // being a database stream: `text` itself).
  static QString Shared(BinaryStream& stream, QString text);

  // A string record read earlier from the very same bytes, and how far its read
  // moved the stream. Such a record never changes after its read, so one object
  // stands for every copy of its bytes.
  struct KeptString {
    std::shared_ptr<BaseMHODElement> Record;
    std::int64_t Length = 0;
  };
  const KeptString* FindString(QByteArrayView bytes) const;
  void KeepString(QByteArrayView bytes, std::shared_ptr<BaseMHODElement> record, std::int64_t length);

private:
  static std::size_t NextKind();
  QByteArray SharedBytes(QByteArray bytes);
  QString SharedText(QString text);

  QHash<QByteArray, QByteArray> _bytes;
  QHash<QString, QString> _texts;
  QHash<QByteArray, KeptString> _strings;
  static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
  std::shared_ptr<const void> _owner;
  // One object of each kind asked for (a RecordBlocks of each record kind
  // made here, what PerRead hands out), by the kind's number.
  std::vector<std::shared_ptr<void>> _perRead;
};

template <class T> T& DatabaseStream::PerRead() {
  static const std::size_t kind = NextKind();
  if (_perRead.size() <= kind) _perRead.resize(kind + 1);
  if (!_perRead[kind]) _perRead[kind] = std::make_shared<T>();
  return *static_cast<T*>(_perRead[kind].get());
}

template <class T, class... Arguments> std::shared_ptr<T> DatabaseStream::Make(Arguments&&... arguments) {
  if (!_owner) return std::make_shared<T>(std::forward<Arguments>(arguments)...);
  static const std::size_t kind = NextKind();
  if (_perRead.size() <= kind) _perRead.resize(kind + 1);
  if (!_perRead[kind]) _perRead[kind] = std::make_shared<RecordBlocks<T>>(kUnbounded, _owner);
  return static_cast<RecordBlocks<T>*>(_perRead[kind].get())->Next(std::forward<Arguments>(arguments)...);
}
