#pragma once
// Typed value records: a dictionary of variants as one self-describing,
// big-endian byte block, and back. Every key and value is a record (a 16-bit
// tag, then its payload); a dictionary record holds an offset table and the
// records of its entries, so dictionaries nest. Also the whole-block cipher
// used for the prefs body.
//
// Values and their records: bool, QColor, QDateTime, double, int (32-bit),
// QString (UTF-8) or EncodedText, a null QVariant (nil), OrderedDictionary,
// QByteArray (byte block), FolderItem. Any other kind has no record.
//
// Decoding outside data never trusts it: a record too short for its kind, an
// offset outside its record or going backwards, or nesting deeper than
// MaxNestingDepth raises RecordFormatException.

#include "EncodedText.h"
#include "Exceptions.h"
#include "OrderedDictionary.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QVariant>
#include <cstdint>
#include <optional>

class FolderItem;

class RecordFormatException : public RuntimeException {
public:
  using RuntimeException::RuntimeException;
  const char* TypeName() const override { return "RecordFormatException"; }
};

namespace BDictionary {

enum Tag : std::uint16_t {
  TagInt32 = 0x0002,
  TagDouble = 0x0005,
  TagDate = 0x0007,
  TagString = 0x0008,
  TagObject = 0x0009,
  TagBoolean = 0x000B,
  TagColor = 0x0010,
  TagNil = 0x0033,
  TagMemoryBlock = 0x0047,
  TagDictionary = 0x005B,
  TagFolderItem = 0x017D,
};

constexpr int MaxNestingDepth = 32;

// An absent dictionary gives the nil record; raises when a key or value has no record.
QByteArray Convert(const std::optional<OrderedDictionary>& dictionary);
// Finds the first dictionary record in `block` and decodes it; nothing when there is none.
std::optional<OrderedDictionary> Convert(const QByteArray& block);

std::optional<QByteArray> VariantData(const QVariant& value);
// A null `record` gives nil (a null QVariant).
QVariant ToVariant(const QByteArray& record);
QByteArray DictionaryData(const OrderedDictionary& dictionary);
OrderedDictionary ToDictionary(const QByteArray& record);
QByteArray JoinMemoryBlocks(const QList<QByteArray>& blocks);

// Blowfish, CBC with an all-zero IV, PKCS#7 padding. Key bytes past the 72
// that the key schedule can use are ignored; keys shorter than 8 bytes raise.
QByteArray Encrypt(const QByteArray& block, const QByteArray& key);
// Raises RecordFormatException when the length or the padding is not what Encrypt makes.
QByteArray Decrypt(const QByteArray& block, const QByteArray& key);

QByteArray IntegerData(std::int32_t value);
QByteArray DoubleData(double value);
QByteArray DatetimeData(const QDateTime& value);  // raises on an invalid date
QByteArray StringData(const QString& value);
QByteArray StringData(const EncodedText& value);
QByteArray BooleanData(bool value);
QByteArray ColorData(const QColor& value);
QByteArray NilData();
QByteArray MemoryBlockData(const QByteArray& value);
QByteArray FolderItemData(const FolderItem& value);

std::int32_t ToInteger(const QByteArray& record);
double ToDouble(const QByteArray& record);
QDateTime ToDatetime(const QByteArray& record);
// A QString for UTF-8 texts that decode cleanly, else an EncodedText.
QVariant ToString(const QByteArray& record);
bool ToBoolean(const QByteArray& record);
QColor ToColor(const QByteArray& record);
QVariant ToNil(const QByteArray& record);
QByteArray ToMemoryBlock(const QByteArray& record);
// A FolderItem, or nil for a record without save information.
QVariant ToFolderItem(const QByteArray& record);

} // namespace BDictionary
