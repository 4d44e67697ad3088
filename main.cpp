#include "App.h"
#include "MainWindowFWS.h"
#include "MenuBar1.h"
#include "OpenFileLimit.h"
#include "SharedPoolThreads.h"

#include <QApplication>
#include <QTimer>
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
  SetApp(&app);
  QTimer::singleShot(0, [&app] { app.Open(); });
  const int status = QApplication::exec();
  MainWindowFWS::DestroyInstance();
  MenuBar1::DestroyInstance();
  return status;
}
