#include "PushButtonCrossPlatform.h"

#include "UncaughtExceptions.h"

PushButtonCrossPlatform::PushButtonCrossPlatform(QWidget* parent) : QPushButton(parent) {}

PushButtonCrossPlatform::PushButtonCrossPlatform(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {}

void PushButtonCrossPlatform::showEvent(QShowEvent* event) {
  QPushButton::showEvent(event);
  if (_opened) return;
  _opened = true;
  setGeometry(x(), y() + height() - Height, width(), Height);
  platform::Guard([this] { Event_Open(); });
}
