/*
 * Opens a folder through an installed handler when one is set, and otherwise through
 * DesktopLaunch, which reports any failure through notOpened.
 */
#include "DesktopOpener.h"

#include "DesktopLaunch.h"

namespace DesktopOpener {
namespace {
Handler& Current() {
  static Handler handler;
  return handler;
}
} // namespace

void Open(const FolderItem& folder, DesktopLaunch::NotOpened notOpened) {
  // With a handler installed, notOpened is dropped and never runs.
  if (Current()) return Current()(QUrl::fromLocalFile(folder.NativePath()));
  DesktopLaunch::Folder(folder.NativePath(), std::move(notOpened));
}

void SetHandler(Handler handler) {
  Current() = std::move(handler);
}

int Pending() {
  return DesktopLaunch::Pending();
}

} // namespace DesktopOpener
