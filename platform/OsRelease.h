#pragma once
// The system's version as its os-release file states it, read without a shell.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace OsRelease {
// VERSION_ID of the first os-release file found (/etc/os-release, else
// /usr/lib/os-release); empty when the system states none.
QString VersionId();
// VERSION_ID in the text of an os-release file, its quotes taken off; empty
// when the text has none.
QString VersionIdIn(const QByteArray& text);
// The os-release files asked, first found wins (tests); empty gives the system's.
void SetFiles(const QStringList& paths);
} // namespace OsRelease
