/*
 * Wraps a FolderItem in a QVariant and unwraps it or a text again, raising IllegalCastException
 * with the found type's name when the stored type is not exactly the one asked for.
 */
#include "DeviceEventData.h"

#include "Exceptions.h"

namespace DeviceEventData {

QVariant FromFolderItem(const FolderItem& item) {
  return QVariant::fromValue(item);
}

FolderItem ToFolderItem(const QVariant& data) {
  if (data.metaType() != QMetaType::fromType<FolderItem>())
    throw IllegalCastException(
        QStringLiteral("Expected a FolderItem, found %1").arg(QString::fromLatin1(data.typeName())));
  return data.value<FolderItem>();
}

QString ToText(const QVariant& data) {
  if (data.metaType() != QMetaType::fromType<QString>())
    throw IllegalCastException(
        QStringLiteral("Expected a text, found %1").arg(QString::fromLatin1(data.typeName())));
  return data.toString();
}

} // namespace DeviceEventData
