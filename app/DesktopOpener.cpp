#include "DesktopOpener.h"

#include "FolderLaunch.h"

#include <QDesktopServices>

namespace DesktopOpener {
namespace {
Handler& Current() {
  static Handler handler;
  return handler;
}
} // namespace

void Open(const FolderItem& folder, std::function<void()> notOpened) {
  if (Current()) return Current()(QUrl::fromLocalFile(folder.NativePath()));
  FolderLaunch::Start(folder.NativePath(), std::move(notOpened));
}

bool OpenUrl(const QUrl& url) {
  if (!Current()) return QDesktopServices::openUrl(url);
  Current()(url);
  return true;
}

void SetHandler(Handler handler) {
  Current() = std::move(handler);
}

int Pending() {
  return FolderLaunch::Pending();
}

} // namespace DesktopOpener
