/*
 * Fills its whole rectangle on each paint and then calls Event_Paint, so Qt need not erase it
 * first.
 */
#include "DoubleBufferCanvas.h"

#include "UncaughtExceptions.h"

#include <QPainter>

DoubleBufferCanvas::DoubleBufferCanvas(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void DoubleBufferCanvas::Redraw() {
  update();
}

void DoubleBufferCanvas::Refresh(bool) {
  update();
}

void DoubleBufferCanvas::paintEvent(QPaintEvent*) {
  platform::Guard([this] {
    QPainter g(this);
    g.fillRect(rect(), palette().color(backgroundRole()));
    g.setPen(Qt::black);
    Event_Paint(g);
  });
}

void DoubleBufferCanvas::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Later shows, after a hide, do not call Event_Open again.
  if (_opened) return;
  _opened = true;
  platform::Guard([this] { Event_Open(); });
}
