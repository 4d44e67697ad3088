#include "App.h"
#include "MainWindowFWS.h"
#include "MenuBar1.h"
#include "OpenFileLimit.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
  platform::RaiseOpenFileLimit();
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
