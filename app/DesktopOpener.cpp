#include "DesktopOpener.h"

#include <QDesktopServices>

namespace DesktopOpener {
namespace {
Handler& Current() {
  static Handler handler;
  return handler;
}
} // namespace

bool Open(const FolderItem& folder) {
  return OpenUrl(QUrl::fromLocalFile(folder.NativePath()));
}

bool OpenUrl(const QUrl& url) {
  if (!Current()) return QDesktopServices::openUrl(url);
  Current()(url);
  return true;
}

void SetHandler(Handler handler) {
  Current() = std::move(handler);
}

} // namespace DesktopOpener
