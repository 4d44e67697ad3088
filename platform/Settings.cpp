#include "Settings.h"

#include "AppServices.h"
#include "FolderHandle.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace Settings {
namespace {
QString& OverridePath() {
  static QString path;
  return path;
}
} // namespace

QString FilePath() {
  if (!OverridePath().isEmpty()) return OverridePath();
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Snapwick/Snapwick.ini");
}

void SetFilePath(const QString& path) {
  OverridePath() = path;
}

// Another thread is refused the settings once the quit has begun: the
// application's statics, which QSettings uses, go soon after.
QVariant Value(const QString& key, const QVariant& defaultValue) {
  const AppGatePass pass;
  QSettings settings(FilePath(), QSettings::IniFormat);
  return settings.value(key, defaultValue);
}

QString Text(const QString& key, const QString& defaultValue) {
  return Value(key, defaultValue).toString();
}

void SetValue(const QString& key, const QVariant& value) {
  const AppGatePass pass;
  // QSettings makes a new file as the umask says; in the private folder made
  // first no one else reaches it before it is tightened, and its later saves,
  // which replace the file, keep the mode of the one they replace.
  MakePrivate();
  {
    QSettings settings(FilePath(), QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
  }
  MakePrivate();
}

void MakePrivate() {
  const QFileInfo file(FilePath());
  const FolderHandle folder = FolderHandle::MakePrivateFolder(FolderItem(file.absolutePath()));
  folder.MakePrivate(file.fileName());
}

} // namespace Settings
