#pragma once
// The value codec of the XML-RPC client: which type a value is sent as, the
// typed element of one value, and the value a reply's "value" element carries.
// Values are QVariants: invalid (nothing), bool, int, double, QString, QByteArray
// (bytes without an encoding), QDateTime, DictionaryRef/QVariantMap/QVariantHash
// (struct), QVariantList (array) and PairRef.

#include "XMLRPCDictionary.h"
#include "XMLRPCPair.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <pugixml.hpp>

namespace XMLRPC {

// Deeper values are refused, in both directions, so that neither a reply nor a
// dictionary that holds itself can exhaust the stack.
inline constexpr int kMaxNesting = 64;

QString GuessType(const QVariant& value);
PairRef VariantToPair(const QVariant& value);

// Appends the typed element of `pair` to `parent` (a "value" element) and returns it.
pugi::xml_node Encode(const Pair& pair, pugi::xml_node parent);

// The value carried by a "value" element whose first child is `node`
// (an empty node for an empty "value" element).
QVariant Decode(pugi::xml_node node);

QString ZeroPad(int number, int width);
QDateTime ParseISO8601(const QString& text);

// The decimal forms written for "int" and "double".
QString FormatInteger(int number);
QString FormatDouble(double number);

// Replaces characters that XML 1.0 cannot carry (most control characters,
// lone surrogates, U+FFFE, U+FFFF) with U+FFFD, so that the request stays well-formed.
QString CleanXmlText(const QString& text);

} // namespace XMLRPC
