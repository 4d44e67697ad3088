#pragma once
// Hands a downloaded installer, or a web address, to the desktop: the user's
// package installer or browser opens it. Nothing here runs the file itself.
// Tests install a recorder instead of launching anything.

#include <QString>
#include <QUrl>
#include <functional>

namespace InstallerOpener {
using Handler = std::function<void(const QUrl&)>;

// Opens the local file at `path` as a double click on it would.
void OpenFile(const QString& path);
// Opens `url` in the default web browser.
void OpenUrl(const QUrl& url);
// Replaces the desktop; null restores it.
void SetHandler(Handler handler);
} // namespace InstallerOpener
