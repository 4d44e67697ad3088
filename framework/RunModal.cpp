#include "RunModal.h"

#include "Cooperative.h"
#include "Exceptions.h"

#include <QDialog>

int RunModal(QDialog& dialog) {
  if (platform::InFiber())
    throw RuntimeException(QStringLiteral("RunModal: a modal window cannot open from a fiber"));
  return dialog.exec();
}
