// Which type a value is sent as, and the typed element written for it.
#include "Cooperative.h"
#include "Exceptions.h"
#include "XMLRPC.h"

#include <QMetaType>
#include <QRegularExpression>
#include <QSequentialIterable>
#include <cmath>

namespace XMLRPC {
namespace {

// Text, byte arrays, maps, hashes and invalid values are ruled out before the general check, so
// they are never sent as arrays. Any other type Qt can iterate as a sequence counts as an array.
bool IsArrayKind(const QVariant& value) {
  const int id = value.typeId();
  if (id == QMetaType::QVariantList || id == QMetaType::QStringList || id == QMetaType::QByteArrayList)
    return true;
  if (id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QVariantMap ||
      id == QMetaType::QVariantHash || !value.isValid())
    return false;
  return QMetaType::canConvert(value.metaType(), QMetaType::fromType<QSequentialIterable>());
}

bool IsDictionaryKind(const QVariant& value) {
  const int id = value.typeId();
  return value.metaType() == QMetaType::fromType<DictionaryRef>() || id == QMetaType::QVariantMap ||
         id == QMetaType::QVariantHash;
}

// PairRef values and QObject pointers are objects too, but GuessType gives them no type, so they
// are not written.
bool IsObjectKind(const QVariant& value) {
  return IsDictionaryKind(value) || value.metaType() == QMetaType::fromType<PairRef>() ||
         (value.metaType().flags() & (QMetaType::PointerToQObject | QMetaType::SharedPointerToQObject)) != 0;
}

QByteArray Utf8(const QString& text) {
  return CleanXmlText(text).toUtf8();
}

// Passing the text through CleanXmlText replaces characters XML 1.0 forbids, so the written
// document stays parseable.
void AppendText(pugi::xml_node element, const QString& text) {
  element.append_child(pugi::node_pcdata).set_value(Utf8(text).constData());
}

// A name the XML writer can render; anything else would make the whole request unreadable.
bool IsWritableName(const QString& name) {
  // Example: "dateTime.iso8601" and "i4" match, while "" or "1x" do not.
  static const QRegularExpression valid(QStringLiteral("^[A-Za-z_][A-Za-z0-9._-]*$"));
  return valid.match(name).hasMatch();
}

QString TextOf(const QVariant& value) {
  if (value.typeId() == QMetaType::QByteArray) return QString::fromUtf8(value.toByteArray());
  return value.toString();
}

pugi::xml_node EncodeAt(const Pair& pair, pugi::xml_node parent, int depth);

// IsArrayKind also admits string lists and other sequences, but only a QVariantList is written
// here; anything else throws IllegalCastException. Each item is typed on its own through
// VariantToPair.
void EncodeArray(const QVariant& value, pugi::xml_node element, int depth) {
  if (value.typeId() != QMetaType::QVariantList)
    throw IllegalCastException(QStringLiteral("array value: expected an array of values, found %1")
                                   .arg(QString::fromLatin1(value.typeName())));
  pugi::xml_node data = element.append_child("data");
  for (const QVariant& item : value.toList()) {
    EncodeAt(*VariantToPair(item), data.append_child("value"), depth + 1);
    platform::Yield();
  }
}

// The key is written as cleaned text and is not checked against IsWritableName.
void EncodeMember(pugi::xml_node element, const QString& key, const QVariant& item, int depth) {
  pugi::xml_node member = element.append_child("member");
  AppendText(member.append_child("name"), key);
  EncodeAt(*VariantToPair(item), member.append_child("value"), depth + 1);
}

// A DictionaryRef is written in insertion order. A map or hash goes through toMap, so its members
// come out sorted by key.
void EncodeStruct(const QVariant& value, pugi::xml_node element, int depth) {
  if (!value.isValid())
    throw NilObjectException(QStringLiteral("struct value: expected a dictionary, found nothing"));
  if (value.metaType() == QMetaType::fromType<DictionaryRef>()) {
    const DictionaryRef dict = RequireObject(value.value<DictionaryRef>(), "struct value: dictionary");
    for (qsizetype i = 0; i < dict->Count(); ++i) {
      EncodeMember(element, dict->Key(i), dict->ValueAt(i), depth);
      platform::Yield();
    }
    return;
  }
  if (value.typeId() != QMetaType::QVariantMap && value.typeId() != QMetaType::QVariantHash)
    throw IllegalCastException(QStringLiteral("struct value: expected a dictionary, found %1")
                                   .arg(QString::fromLatin1(value.typeName())));
  const QVariantMap map = value.toMap();
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    EncodeMember(element, it.key(), it.value(), depth);
    platform::Yield();
  }
}

// Writes YYYYMMDDThh:mm:ss with no dashes and no zone, using the date's own time spec. A value
// that is not a valid QDateTime throws NilObjectException.
QString DateText(const QVariant& value) {
  const QDateTime date = value.toDateTime();
  if (value.typeId() != QMetaType::QDateTime || !date.isValid())
    throw NilObjectException(QStringLiteral("dateTime.iso8601 value: expected a date, found %1")
                                 .arg(QString::fromLatin1(value.typeName())));
  const QDate d = date.date();
  const QTime t = date.time();
  return ZeroPad(d.year(), 4) + ZeroPad(d.month(), 2) + ZeroPad(d.day(), 2) + QLatin1Char('T') +
         ZeroPad(t.hour(), 2) + QLatin1Char(':') + ZeroPad(t.minute(), 2) + QLatin1Char(':') +
         ZeroPad(t.second(), 2);
}

// A type name not listed here leaves the element empty. A "base64" value is written as the text it
// holds, so it must already be encoded, as AddParam_Binary does.
void FillElement(const QString& type, const QVariant& value, pugi::xml_node element, int depth) {
  if (type == QLatin1String("array"))
    EncodeArray(value, element, depth);
  else if (type == QLatin1String("boolean"))
    AppendText(element, value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
  else if (type == QLatin1String("dateTime.iso8601"))
    AppendText(element, DateText(value));
  else if (type == QLatin1String("struct"))
    EncodeStruct(value, element, depth);
  else if (type == QLatin1String("double"))
    AppendText(element, FormatDouble(value.toDouble()));
  else if (type == QLatin1String("int") || type == QLatin1String("i4"))
    AppendText(element, FormatInteger(value.toInt()));
  else if (type == QLatin1String("string") || type == QLatin1String("base64"))
    AppendText(element, TextOf(value));
}

// The caller has already appended the value element. When the type name cannot be an element name,
// for example the empty type GuessType gives an unknown value, nothing goes inside and a null node
// is returned.
pugi::xml_node EncodeAt(const Pair& pair, pugi::xml_node parent, int depth) {
  if (depth > kMaxNesting)
    throw OutOfBoundsException(QStringLiteral("value nested deeper than %1 levels").arg(kMaxNesting));
  if (!IsWritableName(pair.Left)) return {};
  pugi::xml_node element = parent.append_child(pair.Left.toUtf8().constData());
  FillElement(pair.Left, pair.Right, element, depth);
  return element;
}

} // namespace

// Array is tested first, then the scalar types. Other numeric types such as qint64, uint or short
// fall through every check and get the empty type, so they are not sent.
QString GuessType(const QVariant& value) {
  if (IsArrayKind(value)) return QStringLiteral("array");
  switch (value.typeId()) {
  case QMetaType::Bool:
    return QStringLiteral("boolean");
  case QMetaType::QDateTime:
    return QStringLiteral("dateTime.iso8601");
  case QMetaType::Double:
  case QMetaType::Float:
    return QStringLiteral("double");
  case QMetaType::Int:
    return QStringLiteral("int");
  default:
    break;
  }
  if (IsObjectKind(value)) return IsDictionaryKind(value) ? QStringLiteral("struct") : QString();
  if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
    return QStringLiteral("string");
  return {};
}

// A non-null PairRef is reused as the same shared object. A null one falls through to GuessType,
// which gives it no type.
PairRef VariantToPair(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<PairRef>()) {
    if (PairRef pair = value.value<PairRef>()) return pair;
  }
  return std::make_shared<Pair>(Pair{GuessType(value), value});
}

pugi::xml_node Encode(const Pair& pair, pugi::xml_node parent) {
  return EncodeAt(pair, parent, 0);
}

// Example: 7 at width 2 becomes "07". A number already as wide as or wider than the width, like
// 12345 at width 4, is left as it is.
QString ZeroPad(int number, int width) {
  QString text = QString::number(number);
  while (text.size() < width) {
    text.prepend(QLatin1Char('0'));
    platform::Yield();
  }
  return text;
}

QString FormatInteger(int number) {
  return QString::number(number);
}

// Uses the shortest round-trip text in fixed notation. Above 20 decimals it rewrites with exactly
// 20 and strips the trailing zeros. Example: -1e-25 becomes "-0.00000000000000000000", then "-0."
// after stripping, then "-0", which the last step turns into "0".
QString FormatDouble(double number) {
  QString text = QString::number(number, 'f', QLocale::FloatingPointShortest);
  const qsizetype point = text.indexOf(QLatin1Char('.'));
  if (point >= 0 && text.size() - point - 1 > 20) {
    text = QString::number(number, 'f', 20);
    while (text.endsWith(QLatin1Char('0')))
      text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text;
}

QString CleanXmlText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const char16_t u = c.unicode();
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out.append(c).append(text.at(++i));
      continue;
    }
    const bool allowed =
        u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD);
    out.append(allowed ? c : QChar(QChar::ReplacementCharacter));
  }
  return out;
}

} // namespace XMLRPC
