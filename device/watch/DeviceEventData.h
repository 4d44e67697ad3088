#pragma once
// The event names the device watchers publish, and the data they carry: a
// volume event carries a FolderItem ("Connected") or a text ("Disconnected");
// other devices may carry objects of their own in the QVariant.

#include "FolderItem.h"

#include <QString>
#include <QVariant>

namespace DeviceEventData {

inline const QString kConnected = QStringLiteral("Connected");
inline const QString kDisconnected = QStringLiteral("Disconnected");
// A device that has been checked a while and has not answered: the data is the
// device, announced later as "Connected" once it answers, or "Disconnected"
// when it fails or leaves.
inline const QString kNotAnswering = QStringLiteral("NotAnswering");

QVariant FromFolderItem(const FolderItem& item);
// Raise IllegalCastException when `data` holds something else.
FolderItem ToFolderItem(const QVariant& data);
QString ToText(const QVariant& data);

} // namespace DeviceEventData
