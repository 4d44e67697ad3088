/*
 * Keeps one process-wide handler in a function-local static; OpenFile hands the file URL to it
 * when set and to QDesktopServices otherwise.
 */
#include "InstallerOpener.h"

#include <QDesktopServices>

namespace InstallerOpener {
namespace {
Handler& Current() {
  static Handler handler;
  return handler;
}
} // namespace

void OpenFile(const QString& path) {
  const QUrl url = QUrl::fromLocalFile(path);
  if (Current())
    Current()(url);
  else
    QDesktopServices::openUrl(url);
}

void SetHandler(Handler handler) {
  Current() = std::move(handler);
}

} // namespace InstallerOpener
