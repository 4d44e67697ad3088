#include "App.h"
#include "OpenFileLimit.h"
#include "SharedPoolThreads.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
  platform::RaiseOpenFileLimit();
  // Qt paints large areas on its pool's threads: without one, the first paint
  // of the window would wait for ever.
  if (platform::HoldSharedPoolThreads() == 0) {
    std::fputs("Snapwick cannot start: the system would not start another thread.\n", stderr);
    return 1;
  }
  QApplication application(argc, argv);
  // The desktop matches the window to its menu entry (and the entry's icon) by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("snapwick"));
  // The quit sequence ends the program itself, after the last window has gone.
  QApplication::setQuitOnLastWindowClosed(false);
  class App app;
  return app.Exec();
}
