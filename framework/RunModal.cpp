/*
 * Opens dialogs modally, never from a fiber, and picks the window they open over.
 */
#include "RunModal.h"

#include "Cooperative.h"
#include "Exceptions.h"
#include "MainWindowFWS.h"

#include <QApplication>
#include <QDialog>

int RunModal(QDialog& dialog) {
  if (platform::InFiber())
    throw RuntimeException(QStringLiteral("RunModal: a modal window cannot open from a fiber"));
  return dialog.exec();
}

QWidget* ModalParent() {
  // An open modal window comes first, so a new one opens over it rather than behind it over the
  // host.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (MainWindowFWS::HasInstance() && MainWindowFWS::Instance().isVisible())
    return &MainWindowFWS::Instance();
  return nullptr;
}
