#pragma once
// Asks the desktop to open a web address in the user's browser, as folders
// are handed to the file manager (DesktopLaunch): where no browser can be
// started, or the one started fails, a message names the address instead.
// Tests install a recorder instead of launching anything.

#include <QString>
#include <functional>

namespace UrlOpener {
using Handler = std::function<void(const QString& address)>;
void Open(const QString& address);
// Replaces the desktop; null restores it.
void SetHandler(Handler handler);
} // namespace UrlOpener
