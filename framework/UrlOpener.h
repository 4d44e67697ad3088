#pragma once
// Asks the desktop to open a web address in the user's browser. Tests install
// a recorder instead of launching anything.

#include <QString>
#include <functional>

namespace UrlOpener {
using Handler = std::function<void(const QString& address)>;
void Open(const QString& address);
// Replaces the desktop; null restores it.
void SetHandler(Handler handler);
} // namespace UrlOpener
