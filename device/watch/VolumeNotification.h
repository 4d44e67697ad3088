#pragma once
// One mount or unmount as the volume notification centre hands it out.

#include <QString>
#include <QVariantHash>

struct VolumeNotification {
  static inline const QString kDidMount = QStringLiteral("NSWorkspaceDidMountNotification");
  static inline const QString kDidUnmount = QStringLiteral("NSWorkspaceDidUnmountNotification");
  // A mount's root FolderItem.
  static inline const QString kVolumeUrlKey = QStringLiteral("NSWorkspaceVolumeUrlKey");
  // An unmount's volume name (text).
  static inline const QString kVolumeLocalizedNameKey = QStringLiteral("NSWorkspaceVolumeLocalizedNameKey");

  QString Name;
  QVariantHash UserInfo;
};
