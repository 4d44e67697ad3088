/*
 * Titles the window with the program file's name, at 640 by 480.
 */
#include "StartWindow.h"

#include <QFileInfo>
#include <QCoreApplication>

StartWindow::StartWindow() {
  setWindowTitle(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  resize(640, 480);
}
