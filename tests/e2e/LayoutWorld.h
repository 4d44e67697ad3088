#pragma once
// What the pages of the program need to be made and shown on their own: the
// application object, a temporary home, and a machine without volumes.

#include "App.h"
#include "FolderItem.h"
#include "Settings.h"
#include "VolumeNotificationCenter.h"

#include <QFile>
#include <QTemporaryDir>

class LayoutApp : public App {
public:
  FolderItem ExecutableFile() const override { return FolderItem(QStringLiteral("/opt/snapwick/Snapwick")); }
  void ExitEventLoop(int) override {}
  void MsgBox(const QString&) override {}
  void Quit() override {}
  // Pages are shown by whoever walks them, never by the update check.
  void Event_OpenMainWindow() override {}
};

// The home and the settings in `home`; the volume table empty.
inline void UseLayoutHome(const QTemporaryDir& home) {
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(".local/share")));
  Settings::SetFilePath(home.filePath(".config/Snapwick/Snapwick.ini"));
  VolumeNotificationCenter::SetVolumeSource([]() -> std::optional<QList<VolumeInfo>> { return QList<VolumeInfo>{}; });
}
