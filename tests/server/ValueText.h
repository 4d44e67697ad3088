/*
 * Turns a decoded QVariant into one line of text with a type prefix, recursing into lists and
 * XML-RPC dictionaries, so that test tables can compare expected values as plain strings.
 */
#pragma once
// A canonical text of a decoded value, so that tables can state expected values plainly.

#include "XMLRPCDictionary.h"

#include <QDateTime>
#include <QStringList>
#include <QVariant>

inline QString ValueText(const QVariant& value) {
  // An invalid variant, such as an absent value, reads "nothing".
  if (!value.isValid()) return QStringLiteral("nothing");
  switch (value.typeId()) {
  case QMetaType::Bool:
    return value.toBool() ? QStringLiteral("bool:true") : QStringLiteral("bool:false");
  case QMetaType::Int:
    return QStringLiteral("int:") + QString::number(value.toInt());
  case QMetaType::Double:
    // 17 significant digits keep distinct doubles from printing alike.
    return QStringLiteral("double:") + QString::number(value.toDouble(), 'g', 17);
  case QMetaType::QString:
    return QStringLiteral("string:") + value.toString();
  case QMetaType::QByteArray:
    return QStringLiteral("bytes:") + QString::fromLatin1(value.toByteArray().toHex());
  case QMetaType::QDateTime: {
    const QDateTime d = value.toDateTime();
    // Only the time spec is kept, as local or other, not the offset.
    return QStringLiteral("date:") + d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           (d.timeSpec() == Qt::LocalTime ? QStringLiteral(" local") : QStringLiteral(" other"));
  }
  case QMetaType::QVariantList: {
    QStringList items;
    for (const QVariant& item : value.toList())
      items << ValueText(item);
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
  }
  default:
    break;
  }
  // The dictionary type has no fixed id to switch on, so it is matched by meta type here. A null
  // reference gives "{}".
  if (value.metaType() == QMetaType::fromType<XMLRPC::DictionaryRef>()) {
    const XMLRPC::DictionaryRef dict = value.value<XMLRPC::DictionaryRef>();
    QStringList members;
    for (qsizetype i = 0; dict && i < dict->Count(); ++i)
      members << dict->Key(i) + QLatin1Char('=') + ValueText(dict->ValueAt(i));
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
  }
  return QStringLiteral("other:") + QString::fromLatin1(value.typeName());
}
