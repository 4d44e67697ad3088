#include "InstallerOpener.h"

#include <QDesktopServices>

namespace InstallerOpener {
namespace {
Handler& Current() {
  static Handler handler;
  return handler;
}

void Open(const QUrl& url) {
  if (Current())
    Current()(url);
  else
    QDesktopServices::openUrl(url);
}
} // namespace

void OpenFile(const QString& path) {
  Open(QUrl::fromLocalFile(path));
}

void OpenUrl(const QUrl& url) {
  Open(url);
}

void SetHandler(Handler handler) {
  Current() = std::move(handler);
}

} // namespace InstallerOpener
