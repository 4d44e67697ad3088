#include "DesktopOpener.h"

#include "FolderLaunch.h"

namespace DesktopOpener {
namespace {
Handler& Current() {
  static Handler handler;
  return handler;
}
} // namespace

void Open(const FolderItem& folder, FolderLaunch::NotOpened notOpened) {
  if (Current()) return Current()(QUrl::fromLocalFile(folder.NativePath()));
  FolderLaunch::Start(folder.NativePath(), std::move(notOpened));
}

void SetHandler(Handler handler) {
  Current() = std::move(handler);
}

int Pending() {
  return FolderLaunch::Pending();
}

} // namespace DesktopOpener
