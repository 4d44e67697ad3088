/*
 * Encodes values as records: a big-endian 16-bit tag, then a payload whose layout depends on the
 * kind. VariantData picks the encoder by the variant's exact stored type. It falls back to
 * ObjectData for nil, dictionaries, byte blocks and folder items, and gives nothing for any other
 * type. DictionaryData encodes each key and value through VariantData and fills in the offset
 * table as it goes. JoinMemoryBlocks then assembles the pieces in a single allocation.
 */
#include "BDictionary.h"

#include "Cooperative.h"
#include "FolderItem.h"

#include <QtEndian>
#include <cstring>

namespace BDictionary {
namespace {

QByteArray Record(Tag tag, qsizetype payloadSize) {
  // The payload starts zero-filled, so NilData and a nil FolderItemData are just the tag.
  QByteArray record(2 + payloadSize, '\0');
  qToBigEndian<std::uint16_t>(tag, record.data());
  return record;
}

QByteArray RecordWith(Tag tag, const QByteArray& payload) {
  QByteArray record = Record(tag, payload.size());
  std::memcpy(record.data() + 2, payload.constData(), static_cast<size_t>(payload.size()));
  return record;
}

// Matches the exact stored type, so a variant holding qint64 or float gets no record and no
// conversion is tried.
template <class T> bool Holds(const QVariant& v) { return v.metaType() == QMetaType::fromType<T>(); }

std::optional<QByteArray> ObjectData(const QVariant& value) {
  // An empty QVariant and one holding nullptr both become the nil record.
  if (!value.isValid() || Holds<std::nullptr_t>(value)) return NilData();
  if (Holds<OrderedDictionary>(value)) return DictionaryData(value.value<OrderedDictionary>());
  if (Holds<QByteArray>(value)) return MemoryBlockData(value.toByteArray());
  if (Holds<FolderItem>(value)) return FolderItemData(value.value<FolderItem>());
  return std::nullopt;
}

} // namespace

QByteArray IntegerData(std::int32_t value) {
  QByteArray record = Record(TagInt32, 4);
  qToBigEndian<std::int32_t>(value, record.data() + 2);
  return record;
}

QByteArray DoubleData(double value) {
  QByteArray record = Record(TagDouble, 8);
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  qToBigEndian<std::uint64_t>(bits, record.data() + 2);
  return record;
}

QByteArray DatetimeData(const QDateTime& value) {
  if (!value.isValid()) throw NilObjectException(QStringLiteral("A date record needs a valid date"));
  // Only seconds are kept: milliseconds and time zone are dropped, so a value reads back at second
  // precision in local time.
  return RecordWith(TagDate, value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1());
}

QByteArray StringData(const QString& value) {
  return StringData(EncodedText{value.toUtf8(), EncodedText::UTF8});
}

QByteArray StringData(const EncodedText& value) {
  QByteArray record = Record(TagString, 4 + value.Bytes.size());
  // The encoding number comes first, then the raw bytes with no length; the record's end marks the
  // end of the text.
  qToBigEndian<std::int32_t>(value.Encoding, record.data() + 2);
  std::memcpy(record.data() + 6, value.Bytes.constData(), static_cast<size_t>(value.Bytes.size()));
  return record;
}

QByteArray BooleanData(bool value) {
  QByteArray record = Record(TagBoolean, 1);
  record[2] = value ? '\x01' : '\x00';
  return record;
}

QByteArray ColorData(const QColor& value) {
  QByteArray record = Record(TagColor, 3);
  // Alpha is not stored, and each channel is written as one byte.
  record[2] = static_cast<char>(value.red());
  record[3] = static_cast<char>(value.green());
  record[4] = static_cast<char>(value.blue());
  return record;
}

QByteArray NilData() { return Record(TagNil, 0); }

QByteArray MemoryBlockData(const QByteArray& value) { return RecordWith(TagMemoryBlock, value); }

QByteArray FolderItemData(const FolderItem& value) {
  if (value.IsNil()) return Record(TagFolderItem, 0);
  return RecordWith(TagFolderItem, value.NativePath().toUtf8());
}

std::optional<QByteArray> VariantData(const QVariant& value) {
  if (Holds<bool>(value)) return BooleanData(value.toBool());
  if (Holds<QColor>(value)) return ColorData(value.value<QColor>());
  if (Holds<QDateTime>(value)) return DatetimeData(value.toDateTime());
  if (Holds<double>(value)) return DoubleData(value.toDouble());
  if (Holds<int>(value)) return IntegerData(value.toInt());
  if (Holds<QString>(value)) return StringData(value.toString());
  if (Holds<EncodedText>(value)) return StringData(value.value<EncodedText>());
  return ObjectData(value);
}

QByteArray DictionaryData(const OrderedDictionary& dictionary) {
  const qsizetype n = dictionary.Count();
  // The table holds two 32-bit offsets per entry, key start then value start, each measured from
  // the start of the record.
  QByteArray header = Record(TagDictionary, 8 * n);
  QList<QByteArray> blocks{header};
  // Entries begin right after the table. One entry with an int key and a bool value gives a
  // 10-byte header, the key at 10, the value at 16, and a 19-byte record.
  std::int64_t position = 8 * static_cast<std::int64_t>(n) + 2;
  qsizetype i = 0;
  for (const auto& [key, value] : dictionary.Entries()) {
    auto keyRecord = VariantData(key);
    auto valueRecord = VariantData(value);
    if (!keyRecord || !valueRecord)
      throw IllegalCastException(QStringLiteral("Entry %1 (key \"%2\") has a %3 that cannot be stored")
                                     .arg(i)
                                     .arg(key.toString(), keyRecord ? "value" : "key"));
    // Offsets are stored as signed 32-bit values, so no part may start past INT32_MAX.
    if (position + keyRecord->size() + valueRecord->size() > INT32_MAX)
      throw OutOfBoundsException(QStringLiteral("Dictionary record larger than 2 GB"));
    qToBigEndian<std::int32_t>(static_cast<std::int32_t>(position), blocks[0].data() + 2 + 8 * i);
    qToBigEndian<std::int32_t>(static_cast<std::int32_t>(position + keyRecord->size()), blocks[0].data() + 6 + 8 * i);
    position += keyRecord->size() + valueRecord->size();
    blocks << *keyRecord << *valueRecord;
    ++i;
    platform::Yield();
  }
  return JoinMemoryBlocks(blocks);
}

QByteArray JoinMemoryBlocks(const QList<QByteArray>& blocks) {
  qsizetype total = 0;
  for (const auto& b : blocks) total += b.size();
  QByteArray joined(total, Qt::Uninitialized);
  qsizetype at = 0;
  for (const auto& b : blocks) {
    std::memcpy(joined.data() + at, b.constData(), static_cast<size_t>(b.size()));
    at += b.size();
  }
  return joined;
}

QByteArray Convert(const std::optional<OrderedDictionary>& dictionary) {
  return dictionary ? DictionaryData(*dictionary) : NilData();
}

} // namespace BDictionary
