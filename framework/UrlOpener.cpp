#include "UrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace UrlOpener {
namespace {
Handler& Current() {
  static Handler handler;
  return handler;
}
} // namespace

void Open(const QString& address) {
  if (Current()) {
    Current()(address);
    return;
  }
  // An empty or unreadable address opens nothing.
  const QUrl url(address, QUrl::StrictMode);
  if (url.isValid() && !url.isEmpty()) QDesktopServices::openUrl(url);
}

void SetHandler(Handler handler) {
  Current() = std::move(handler);
}

} // namespace UrlOpener
