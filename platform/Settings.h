#pragma once
// The one settings file (INI, $XDG_CONFIG_HOME/Snapwick/Snapwick.ini) for the
// values that are not compiled in: server address, company key, cipher seed,
// library paths. Every key has a default in code; the README lists them all.

#include <QString>
#include <QVariant>

namespace Settings {
QString FilePath();
void SetFilePath(const QString& path);  // tests
QVariant Value(const QString& key, const QVariant& defaultValue = {});
QString Text(const QString& key, const QString& defaultValue = {});
void SetValue(const QString& key, const QVariant& value);  // tests and tools
} // namespace Settings
