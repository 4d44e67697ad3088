#pragma once
// The stream one database file is read from: its bytes in memory, read
// little-endian, what its records found damaged, and one shared copy of what
// thousands of records repeat (texts and the path records of the renditions).

#include "ReadDamage.h"

#include <BinaryStream.h>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <memory>

class BaseMHODElement;

class DatabaseStream : public BinaryStream {
public:
  explicit DatabaseStream(const QByteArray& bytes);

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
  QByteArray SharedBytes(QByteArray bytes);
  QString SharedText(QString text);

  QHash<QByteArray, QByteArray> _bytes;
  QHash<QString, QString> _texts;
  QHash<QByteArray, KeptString> _strings;
};
