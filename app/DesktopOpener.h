#pragma once
// Hands folders to the desktop's file manager (web addresses go through
// UrlOpener). Tests install a recorder instead of launching anything.

#include "FolderItem.h"

#include <QUrl>
#include <functional>

namespace DesktopOpener {
using Handler = std::function<void(const QUrl&)>;
// Opens `folder` in the file manager; a missing folder is the desktop's affair.
// `notOpened` runs, at once or later on the event loop, when no program opens
// it: the desktop names no program for folders, its opener fails, or there is
// no opener at all.
void Open(const FolderItem& folder, std::function<void()> notOpened);
// Replaces the desktop; null restores it.
void SetHandler(Handler handler);
// Folders handed to the desktop whose outcome is not known yet.
int Pending();
} // namespace DesktopOpener
