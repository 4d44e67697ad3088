/*
 * Passes pointer enter, leave and press on to the optional handlers, each through platform::Guard.
 */
#include "MouseLabel.h"

#include "UncaughtExceptions.h"

#include <QMouseEvent>

void MouseLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  if (OnMouseEnter) platform::Guard(OnMouseEnter);
}

void MouseLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  if (OnMouseExit) platform::Guard(OnMouseExit);
}

void MouseLabel::mousePressEvent(QMouseEvent* event) {
  bool held = false;
  if (OnMouseDown) {
    const QPoint at = event->position().toPoint();
    // held becomes true only when the handler answers true; the press is then accepted instead of
    // going on to QLabel.
    platform::Guard([&] { held = OnMouseDown(at.x(), at.y()); });
  }
  if (held)
    event->accept();
  else
    QLabel::mousePressEvent(event);
}
