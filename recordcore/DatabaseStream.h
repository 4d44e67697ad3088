#pragma once
// The stream one database file is read from: its bytes in memory, read
// little-endian, what its records found damaged, and one shared copy of what
// thousands of records repeat (texts, the path records of the renditions,
// alike data objects).

#include "ReadDamage.h"
#include "RecordBlocks.h"

#include <BinaryStream.h>
#include <QHash>
#include <QString>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class DatabaseStream final : public BinaryStream {
public:
  // `owner`, when given, keeps `bytes` alive: records made with Make keep it
  // alive in turn, and may keep views into the bytes (RecordBytes). Without an
  // owner, `giveBack` (DeviceFiles::FileBytes) gives back the memory of the
  // bytes before an offset, as the reader tells it reads them no more.
  explicit DatabaseStream(const QByteArray& bytes, std::shared_ptr<const void> owner = {},
                          std::function<void(std::int64_t)> giveBack = {});
  ~DatabaseStream() override;

  // `stream` as a database stream; null when it is another kind.
  static DatabaseStream* Of(BinaryStream& stream);
  // Whether records made with Make keep the bytes alive.
  bool KeepsBytes() const { return static_cast<bool>(_owner); }
  // A new record made in blocks of this read (see RecordBlocks), which keep
  // the bytes alive when the stream has an owner.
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
  // The reader of `stream` reads nothing before `offset` again, and keeps no
  // view of it: where a database stream can, it gives the memory of those bytes
  // back, half a megabyte at a time, so that a file read once from its start
  // costs no more memory than lies ahead of the read.
  static void ReadPast(BinaryStream& stream, std::int64_t offset);
  // Reads `count` bytes like BinaryStream::Read; from a database stream, bytes
  // equal to earlier ones share their storage.
  static QByteArray ReadShared(BinaryStream& stream, std::int64_t count);
  // An equal text sharing its storage with earlier equal ones (`stream` not
  // being a database stream: `text` itself).
  static QString Shared(BinaryStream& stream, QString text);

  // A record of kind T that spans the `extent` bytes from `start` (at or
  // before the stream's position): from a database stream, the one read
  // earlier from the very same bytes, the stream moved as far past `start` as
  // that read moved it; else the one `read` makes, reads from the stream and
  // returns. A record whose read depends on its bytes alone never changes
  // after it, so one object stands for every copy of them (the path records of
  // thousands of renditions, a flood of alike data objects). A read is kept
  // for later copies only when it found nothing damaged and stayed within the
  // data, and only a small record: a large one costs its own bytes either way,
  // and its bytes as the key would cost as much again.
  template <class T, class ReadRecord>
  static std::shared_ptr<T> ReadAlike(BinaryStream& stream, std::int64_t start, std::int64_t extent,
                                      ReadRecord read);

private:
  // Tables of repeated values stay small: a hostile file of distinct values is
  // kept as it is rather than indexed.
  static constexpr qsizetype kMaxShared = 4096;
  static constexpr std::int64_t kLargestAlike = 4096; // bytes
  // The records of kind T kept by the bytes they were read from, and how far each read moved the stream.
  template <class T> struct KeptRecords {
    struct Kept {
      std::shared_ptr<T> Record;
      std::int64_t Length = 0;
    };
    QHash<QByteArray, Kept> ByBytes;
  };

  static std::size_t NextKind();
  QByteArray SharedBytes(QByteArray bytes);
  QString SharedText(QString text);
  // The `count` bytes from `offset` in memory, when they lie within what the stream may read; else null.
  const char* BytesAt(std::int64_t offset, std::int64_t count) const;

  QByteArray _all; // the bytes the stream reads
  std::function<void(std::int64_t)> _giveBack;
  std::int64_t _givenBack = 0;
  QHash<QByteArray, QByteArray> _bytes;
  QHash<QString, QString> _texts;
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
  static const std::size_t kind = NextKind();
  if (_perRead.size() <= kind) _perRead.resize(kind + 1);
  if (!_perRead[kind]) _perRead[kind] = std::make_shared<RecordBlocks<T>>(kUnbounded, _owner);
  return static_cast<RecordBlocks<T>*>(_perRead[kind].get())->Next(std::forward<Arguments>(arguments)...);
}

template <class T, class ReadRecord>
std::shared_ptr<T> DatabaseStream::ReadAlike(BinaryStream& stream, std::int64_t start, std::int64_t extent,
                                             ReadRecord read) {
  DatabaseStream* database = Of(stream);
  const char* bytes = database && extent <= kLargestAlike ? database->BytesAt(start, extent) : nullptr;
  if (!bytes) return read();
  auto& kept = database->PerRead<KeptRecords<T>>().ByBytes;
  // Looked up without a copy of the bytes: most lookups of a flood find the record.
  const QByteArray key = QByteArray::fromRawData(bytes, static_cast<qsizetype>(extent));
  if (const auto it = kept.constFind(key); it != kept.cend()) {
    stream.SetPosition(start + it->Length);
    return it->Record;
  }
  const std::int64_t findings = stream.Findings(), shortReads = stream.ShortReads();
  std::shared_ptr<T> record = read();
  if (record && kept.size() < kMaxShared && stream.Findings() == findings &&
      stream.ShortReads() == shortReads)
    kept.insert(QByteArray(bytes, static_cast<qsizetype>(extent)), {record, stream.Position() - start});
  return record;
}
