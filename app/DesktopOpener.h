#pragma once
// Hands folders to the desktop's file manager (web addresses go through
// UrlOpener). Tests install a recorder instead of launching anything.

#include "FolderItem.h"
#include "DesktopLaunch.h"

#include <QUrl>
#include <functional>

namespace DesktopOpener {
using Handler = std::function<void(const QUrl&)>;
// Opens `folder` in the file manager; a missing folder is the desktop's affair.
// `notOpened` runs, at once or later on the event loop, when no program opens
// it, told why: the desktop names no program for folders or has no opener at
// all, or its opener fails.
void Open(const FolderItem& folder, DesktopLaunch::NotOpened notOpened);
// Replaces the desktop; null restores it.
void SetHandler(Handler handler);
// Folders handed to the desktop whose outcome is not known yet.
int Pending();
} // namespace DesktopOpener
