#include "StaticTextFlickerFree.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
// The first line's baseline, from the control's top.
constexpr int kBaseline = 15;
} // namespace

StaticTextFlickerFree::StaticTextFlickerFree(QWidget* parent) : DoubleBufferCanvas(parent) {
  resize(403, 20);
}

void StaticTextFlickerFree::SetText(const QString& text) {
  mText = text;
  Redraw();
}

void StaticTextFlickerFree::Event_Paint(QPainter& g) {
  if (mText.isEmpty()) return;
  g.setPen(Qt::black);
  g.setFont(font());
  const int top = kBaseline - QFontMetrics(font()).ascent();
  g.drawText(QRect(0, top, width(), 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, mText);
}
