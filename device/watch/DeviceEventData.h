#pragma once
// The two event names the device watchers publish, and the data they carry: a
// volume event carries a FolderItem ("Connected") or a text ("Disconnected");
// other devices may carry objects of their own in the QVariant.

#include "FolderItem.h"

#include <QString>
#include <QVariant>

namespace DeviceEventData {

inline const QString kConnected = QStringLiteral("Connected");
inline const QString kDisconnected = QStringLiteral("Disconnected");

QVariant FromFolderItem(const FolderItem& item);
// Raise IllegalCastException when `data` holds something else.
FolderItem ToFolderItem(const QVariant& data);
QString ToText(const QVariant& data);

} // namespace DeviceEventData
