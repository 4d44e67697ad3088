// The value a reply's "value" element carries. Children are taken by position,
// as the reply's shape prescribes; the parser drops whitespace-only text.
#include "Cooperative.h"
#include "Exceptions.h"
#include "XMLRPC.h"

#include <QRegularExpression>

namespace XMLRPC {
namespace {

// Reads the node's own value as UTF-8. An element's own value is empty in pugixml, so callers pass
// the text child of a typed element.
QString TextOf(pugi::xml_node node) {
  return QString::fromUtf8(node.value());
}

// Reads a leading decimal number and ignores what follows; no number at all is 0.
double ToNumber(const QString& text) {
  static const QRegularExpression number(
      QStringLiteral("^\\s*[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?"));
  const QRegularExpressionMatch match = number.match(text);
  return match.hasMatch() ? match.captured(0).trimmed().toDouble() : 0.0;
}

// Positional reads go through this so that a missing child throws NilObjectException carrying the
// given message, instead of yielding a null node.
pugi::xml_node Require(pugi::xml_node node, const char* what) {
  if (!node) throw NilObjectException(QString::fromLatin1(what));
  return node;
}

QVariant DecodeAt(pugi::xml_node node, int depth);

// `first` must be the array's data element. Each child of data is a value element whose first
// child is the typed element, and an empty data element gives an empty list.
QVariant DecodeArray(pugi::xml_node first, int depth) {
  const pugi::xml_node data = Require(first, "array: expected a data element, found none");
  QVariantList list;
  for (pugi::xml_node value = data.first_child(); value; value = value.next_sibling()) {
    list.append(DecodeAt(value.first_child(), depth + 1));
    platform::Yield();
  }
  return list;
}

// Takes the struct element itself and reads each member as a name element followed by a value
// element. A repeated key keeps its first position but takes the later value.
QVariant DecodeStruct(pugi::xml_node element, int depth) {
  DictionaryRef dict = NewDictionary();
  for (pugi::xml_node member = element.first_child(); member; member = member.next_sibling()) {
    const pugi::xml_node name =
        Require(member.first_child(), "struct member: expected a name element, found none");
    // An empty name element has no text child, so it throws here rather than storing an empty key.
    const pugi::xml_node key = Require(name.first_child(), "struct member: expected a name text, found none");
    const pugi::xml_node value =
        Require(name.next_sibling(), "struct member: expected a value element, found none");
    dict->Value(TextOf(key), DecodeAt(value.first_child(), depth + 1));
    platform::Yield();
  }
  return QVariant::fromValue(dict);
}

// A null node, as from an empty value element, gives an empty string. Element names that match
// none of the types below give an invalid QVariant.
QVariant DecodeAt(pugi::xml_node node, int depth) {
  if (!node) return QString();
  // Depth grows by one per array item or struct member. Checking before dispatch bounds the
  // recursion.
  if (depth > kMaxNesting)
    throw OutOfBoundsException(QStringLiteral("value nested deeper than %1 levels").arg(kMaxNesting));
  const QString name = QString::fromUtf8(node.name());
  const pugi::xml_node first = node.first_child();
  if (name == QLatin1String("array")) return DecodeArray(first, depth);
  // An empty base64 element gives an empty QString, not an empty QByteArray.
  if (name == QLatin1String("base64"))
    return first ? QByteArray::fromBase64(QByteArray(first.value())) : QVariant(QString());
  // Only the exact text "1" is true: "true" or " 1" give false, as does an empty element.
  if (name == QLatin1String("boolean")) return first && TextOf(first) == QLatin1String("1");
  if (name == QLatin1String("dateTime.iso8601"))
    return first ? ParseISO8601(TextOf(first)) : QDateTime::currentDateTime();
  if (name == QLatin1String("struct")) return DecodeStruct(node, depth);
  // Integers also go through ToNumber, so "42" comes back as the double 42.0. An empty element
  // gives the int 0.
  if (name == QLatin1String("double") || name == QLatin1String("int") || name == QLatin1String("i4"))
    return first ? QVariant(ToNumber(TextOf(first))) : QVariant(0);
  if (name == QLatin1String("string")) return first ? TextOf(first) : QString();
  return {};
}

} // namespace

QVariant Decode(pugi::xml_node node) {
  return DecodeAt(node, 0);
}

// Accepts YYYYMMDDThh:mm:ss, with or without dashes in the date, and anchors only at the start, so
// a trailing zone suffix is ignored. The fields are taken as local time, and text that does not
// match gives the current time.
QDateTime ParseISO8601(const QString& text) {
  static const QRegularExpression form(
      QStringLiteral("^([0-9]{4})\\-?([0-9]{2})\\-?([0-9]{2})T([0-9]{2})\\:([0-9]{2})\\:([0-9]{2})"));
  const QDateTime now = QDateTime::currentDateTime();
  const QRegularExpressionMatch m = form.match(text);
  if (!m.hasMatch()) return now;
  const QDateTime parsed(QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
                         QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()),
                         Qt::LocalTime);
  // Fields out of range (month 13, hour 25) make no date; the text then counts as not of the form.
  return parsed.isValid() ? parsed : now;
}

} // namespace XMLRPC
