#include "Settings.h"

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

void SetFilePath(const QString& path) { OverridePath() = path; }

QVariant Value(const QString& key, const QVariant& defaultValue) {
  QSettings settings(FilePath(), QSettings::IniFormat);
  return settings.value(key, defaultValue);
}

QString Text(const QString& key, const QString& defaultValue) { return Value(key, defaultValue).toString(); }

void SetValue(const QString& key, const QVariant& value) {
  QSettings settings(FilePath(), QSettings::IniFormat);
  settings.setValue(key, value);
  settings.sync();
}

} // namespace Settings
