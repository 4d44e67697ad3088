#pragma once
// The one settings file (INI, $XDG_CONFIG_HOME/Snapwick/Snapwick.ini) for the
// values that are not compiled in: server address, company key, cipher seed,
// library paths. Every key has a default in code; the README lists them all.
// Read and written on the window's thread; another thread is refused them once
// the quit has begun (QuitHasBegun, AppServices.h).

#include <QString>
#include <QVariant>

namespace Settings {
QString FilePath();
// Tests: a file in a folder of the test's own, which MakePrivate treats as the
// program's settings folder.
void SetFilePath(const QString& path);
QVariant Value(const QString& key, const QVariant& defaultValue = {});
QString Text(const QString& key, const QString& defaultValue = {});
void SetValue(const QString& key, const QVariant& value); // tests and tools
// The file holds the company key: the program's folder that holds it is made
// when missing, and it and the file are the user's alone (0700 and 0600,
// tightened when they allow more), whatever the umask. Start-up and every
// SetValue call it.
void MakePrivate();
} // namespace Settings
