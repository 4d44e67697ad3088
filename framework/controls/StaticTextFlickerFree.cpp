#include "StaticTextFlickerFree.h"

#include "StaticTextHeight.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {
// The first line's baseline, from the control's top.
constexpr int kBaseline = 15;
} // namespace

StaticTextFlickerFree::StaticTextFlickerFree(QWidget* parent) : DoubleBufferCanvas(parent) {
  resize(403, 20);
}

void StaticTextFlickerFree::SetText(const QString& text) {
  if (text != mText) updateGeometry();
  mText = text;
  Redraw();
}

// A font whose ascent is taller than the baseline's distance would lose the
// top of its first line: such a text starts at the control's top instead.
int StaticTextFlickerFree::TextTop() const {
  return std::max(0, kBaseline - fontMetrics().ascent());
}

int StaticTextFlickerFree::heightForWidth(int width) const {
  const QFontMetrics metrics = fontMetrics();
  const int text =
      mText.isEmpty() ? metrics.height() : StaticTextHeight::WrappedTextHeight(metrics, width, mText);
  return TextTop() + text;
}

void StaticTextFlickerFree::Event_Paint(QPainter& g) {
  if (mText.isEmpty()) return;
  g.setPen(Qt::black);
  g.setFont(font());
  g.drawText(QRect(0, TextTop(), width(), 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, mText);
}
