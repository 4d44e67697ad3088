#pragma once
// Hands folders and web addresses to the desktop (file manager, browser).
// Tests install a recorder instead of launching anything.

#include "FolderItem.h"

#include <QUrl>
#include <functional>

namespace DesktopOpener {
using Handler = std::function<void(const QUrl&)>;
// Opens `folder` in the file manager; a missing folder is the desktop's affair.
// False when the desktop has no program to hand it to (Qt found no launcher,
// such as xdg-open, or its platform opens nothing); a program that was started
// and then failed is not seen here.
bool Open(const FolderItem& folder);
bool OpenUrl(const QUrl& url);
// Replaces the desktop; null restores it.
void SetHandler(Handler handler);
} // namespace DesktopOpener
