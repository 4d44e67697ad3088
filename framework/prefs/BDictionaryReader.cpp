/*
 * Decodes records back into values. ToVariantAt reads the tag and passes the record to the
 * matching To function. Dictionary records go through OffsetTable, which checks every offset
 * before any part is cut out, and then through ToDictionaryAt, which decodes the parts in pairs
 * and recurses one level deeper. Each reader first checks with RequireSize that the record is long
 * enough for its kind, so short input raises RecordFormatException instead of being read past its
 * end.
 */
#include "BDictionary.h"

#include "Cooperative.h"
#include "FolderItem.h"

#include <QtEndian>
#include <cstring>

namespace BDictionary {
namespace {

void RequireSize(const QByteArray& record, qsizetype size, const char* kind) {
  if (record.size() < size)
    throw RecordFormatException(QStringLiteral("%1 record: expected at least %2 bytes, found %3")
                                    .arg(QLatin1String(kind))
                                    .arg(size)
                                    .arg(record.size()));
}

std::uint16_t TagOf(const QByteArray& record) {
  RequireSize(record, 2, "Tagged");
  return qFromBigEndian<std::uint16_t>(record.constData());
}

// Reads a signed 32-bit offset with no bounds check, widened to 64 bits so comparisons with sizes
// cannot overflow. Callers guarantee four readable bytes.
std::int64_t OffsetAt(const QByteArray& record, qsizetype at) {
  return qFromBigEndian<std::int32_t>(record.constData() + at);
}

QVariant ToVariantAt(const QByteArray& record, int depth);

// The offset table: entry k is where part k starts; parts run to the next
// entry, the last one to the end of the record.
QList<std::int64_t> OffsetTable(const QByteArray& record) {
  RequireSize(record, 6, "Dictionary");
  // The first offset also ends the table. With first = 10 the table holds (10 - 2) / 4 = 2
  // entries, at offsets 2 and 6. Because first is at most the record size, every entry read lies
  // inside the record.
  const std::int64_t first = OffsetAt(record, 2);
  if (first < 2 || first > record.size())
    throw RecordFormatException(
        QStringLiteral("Dictionary record at offset 2: first offset %1 outside 2..%2").arg(first).arg(record.size()));
  const std::int64_t count = (first - 2) / 4;
  QList<std::int64_t> offsets;
  offsets.reserve(count);
  for (std::int64_t k = 0; k < count; ++k) {
    const std::int64_t at = 2 + 4 * k;
    const std::int64_t offset = OffsetAt(record, at);
    // Offsets may not go backwards, so parts never overlap. Equal offsets pass here and are
    // rejected as empty parts by ToDictionaryAt.
    const std::int64_t lowest = offsets.isEmpty() ? first : offsets.last();
    if (offset < lowest || offset > record.size())
      throw RecordFormatException(QStringLiteral("Dictionary record at offset %1: expected an offset in %2..%3, found %4")
                                      .arg(at)
                                      .arg(lowest)
                                      .arg(record.size())
                                      .arg(offset));
    offsets << offset;
    platform::Yield();
  }
  return offsets;
}

OrderedDictionary ToDictionaryAt(const QByteArray& record, int depth) {
  if (depth > MaxNestingDepth)
    throw RecordFormatException(QStringLiteral("Dictionaries nested deeper than %1").arg(MaxNestingDepth));
  OrderedDictionary dictionary;
  // A bare tag with no table decodes as an empty dictionary.
  if (record.size() < 3) return dictionary;
  const QList<std::int64_t> offsets = OffsetTable(record);
  QVariant key;
  for (qsizetype k = 0; k < offsets.size(); ++k) {
    const std::int64_t end = k + 1 < offsets.size() ? offsets[k + 1] : record.size();
    if (end == offsets[k])
      throw RecordFormatException(QStringLiteral("Dictionary record: part %1 at offset %2 is empty").arg(k).arg(end));
    const QVariant part = ToVariantAt(record.mid(offsets[k], end - offsets[k]), depth);
    // Parts alternate key, value; with an odd count the last key has no value and is dropped.
    if (k % 2 == 0)
      key = part;
    else
      dictionary.SetValue(key, part);
    platform::Yield();
  }
  return dictionary;
}

QVariant ToVariantAt(const QByteArray& record, int depth) {
  // A null array is nil; an empty but non-null one reaches TagOf and raises.
  if (record.isNull()) return {};
  switch (TagOf(record)) {
  case TagBoolean: return ToBoolean(record);
  case TagColor: return ToColor(record);
  case TagDate: return ToDatetime(record);
  case TagDouble: return ToDouble(record);
  case TagInt32: return ToInteger(record);
  case TagString: return ToString(record);
  // Only dictionaries add depth, so MaxNestingDepth bounds the recursion however the other kinds
  // are mixed in.
  case TagDictionary: return QVariant::fromValue(ToDictionaryAt(record, depth + 1));
  case TagMemoryBlock: return ToMemoryBlock(record);
  case TagFolderItem: return ToFolderItem(record);
  case TagNil: return ToNil(record);
  default: return record;  // object and unknown kinds stay as the record itself
  }
}

} // namespace

std::int32_t ToInteger(const QByteArray& record) {
  RequireSize(record, 6, "Int32");
  return qFromBigEndian<std::int32_t>(record.constData() + 2);
}

double ToDouble(const QByteArray& record) {
  RequireSize(record, 10, "Double");
  const std::uint64_t bits = qFromBigEndian<std::uint64_t>(record.constData() + 2);
  double value = 0;
  // The bits are copied rather than converted, so every double, NaN included, reads back as
  // written.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

QDateTime ToDatetime(const QByteArray& record) {
  RequireSize(record, 21, "Date");
  // Any bytes past the 19 date characters are ignored.
  const QByteArray text = record.mid(2, 19);
  QDateTime date = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // A date that does not read back could never be saved again.
  if (!date.isValid())
    throw RecordFormatException(QStringLiteral("Date record at offset 2: expected yyyy-MM-dd HH:mm:ss, found \"%1\"")
                                    .arg(QString::fromLatin1(text.toHex())));
  return date;
}

QVariant ToString(const QByteArray& record) {
  RequireSize(record, 6, "String");
  EncodedText text{record.mid(6), qFromBigEndian<std::int32_t>(record.constData() + 2)};
  if (text.Encoding == EncodedText::UTF8) {
    const QString decoded = QString::fromUtf8(text.Bytes);
    // Invalid UTF-8 decodes to replacement characters that encode differently. The round trip then
    // fails, and the original bytes are kept as EncodedText.
    if (decoded.toUtf8() == text.Bytes) return decoded;
  }
  return QVariant::fromValue(text);
}

bool ToBoolean(const QByteArray& record) {
  RequireSize(record, 3, "Boolean");
  // Any non-zero byte reads as true.
  return record[2] != '\0';
}

QColor ToColor(const QByteArray& record) {
  RequireSize(record, 5, "Color");
  const auto byte = [&](int i) { return static_cast<unsigned char>(record[i]); };
  // No alpha is stored, so the resulting color is opaque.
  return QColor(byte(2), byte(3), byte(4));
}

QVariant ToNil(const QByteArray&) { return {}; }

QByteArray ToMemoryBlock(const QByteArray& record) {
  RequireSize(record, 2, "MemoryBlock");
  return record.mid(2);
}

QVariant ToFolderItem(const QByteArray& record) {
  RequireSize(record, 2, "FolderItem");
  // A tag with no path is the record that FolderItemData writes for a nil item.
  if (record.size() == 2) return {};
  return QVariant::fromValue(FolderItem(QString::fromUtf8(record.mid(2))));
}

QVariant ToVariant(const QByteArray& record) { return ToVariantAt(record, 0); }

OrderedDictionary ToDictionary(const QByteArray& record) { return ToDictionaryAt(record, 0); }

std::optional<OrderedDictionary> Convert(const QByteArray& block) {
  const qsizetype n = block.size();
  const auto tagAt = [&](qsizetype p) { return qFromBigEndian<std::uint16_t>(block.constData() + p); };
  if (n >= 4) {
    // The marker is the dictionary tag followed by two zero bytes, the top half of a first offset
    // below 65536. The first match and everything after it are decoded.
    static const QByteArray marker("\x00\x5B\x00\x00", 4);
    const qsizetype p = block.indexOf(marker);
    if (p < 0) return std::nullopt;
    return ToDictionary(block.mid(p));
  }
  // Two- or three-byte blocks holding the dictionary tag give an empty dictionary, matching
  // ToDictionaryAt's rule for records under three bytes.
  if (n == 3 && (tagAt(0) == TagDictionary || tagAt(1) == TagDictionary)) return OrderedDictionary();
  if (n == 2 && tagAt(0) == TagDictionary) return OrderedDictionary();
  return std::nullopt;
}

} // namespace BDictionary
