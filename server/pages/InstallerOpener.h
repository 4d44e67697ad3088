#pragma once
// Hands a downloaded installer to the desktop: the user's package installer
// opens it. Nothing here runs the file itself (web addresses go through
// UrlOpener).
// Tests install a recorder instead of launching anything.

#include <QString>
#include <QUrl>
#include <functional>

namespace InstallerOpener {
using Handler = std::function<void(const QUrl&)>;

// Opens the local file at `path` as a double click on it would.
void OpenFile(const QString& path);
// Replaces the desktop; null restores it.
void SetHandler(Handler handler);
} // namespace InstallerOpener
