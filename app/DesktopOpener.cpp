#include "DesktopOpener.h"

#include <QDesktopServices>

namespace DesktopOpener {
namespace {
Handler& Current() {
  static Handler handler;
  return handler;
}
} // namespace

void Open(const FolderItem& folder) {
  OpenUrl(QUrl::fromLocalFile(folder.NativePath()));
}

void OpenUrl(const QUrl& url) {
  if (Current())
    Current()(url);
  else
    QDesktopServices::openUrl(url);
}

void SetHandler(Handler handler) {
  Current() = std::move(handler);
}

} // namespace DesktopOpener
