#include "UrlOpener.h"

#include "DesktopLaunch.h"

#include <AppServices.h>
#include <QUrl>

namespace UrlOpener {
namespace {
Handler& Current() {
  static Handler handler;
  return handler;
}

QString NotOpenedText(DesktopLaunch::Failure failure, const QString& address) {
  return failure == DesktopLaunch::Failure::NoProgram
             ? QStringLiteral("No web browser was found to open ") + address + u'.'
             : QStringLiteral("The web browser failed to open ") + address + u'.';
}
} // namespace

void Open(const QString& address) {
  if (Current()) {
    Current()(address);
    return;
  }
  // An empty or unreadable address, or one without a scheme, opens nothing.
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.isEmpty() || url.isRelative()) return;
  // The answer may come after the quit took the application away.
  DesktopLaunch::Address(url, [address](DesktopLaunch::Failure failure) {
    if (HasApp()) App().MsgBox(NotOpenedText(failure, address));
  });
}

void SetHandler(Handler handler) {
  Current() = std::move(handler);
}

} // namespace UrlOpener
