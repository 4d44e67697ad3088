#include "StartWindow.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  StartWindow window;
  window.show();
  return application.exec();
}
