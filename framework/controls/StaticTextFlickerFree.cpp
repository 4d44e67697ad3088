#include "StaticTextFlickerFree.h"

#include "StaticTextHeight.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {
// The first line's baseline, from the control's top.
constexpr int kBaseline = 15;

// What a screen reader learns of the line: a static text, as a label is,
// whose name is the text it paints (unless the line was given a name of its own).
class AccessibleLine : public QAccessibleWidget {
public:
  explicit AccessibleLine(StaticTextFlickerFree* line) : QAccessibleWidget(line, QAccessible::StaticText) {}
  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name || !widget()->accessibleName().isEmpty())
      return QAccessibleWidget::text(kind);
    return static_cast<const StaticTextFlickerFree*>(widget())->Text();
  }
};

QAccessibleInterface* AccessibleLineFor(const QString& className, QObject* object) {
  if (className != QLatin1String("StaticTextFlickerFree")) return nullptr;
  auto* line = qobject_cast<StaticTextFlickerFree*>(object);
  return line ? new AccessibleLine(line) : nullptr;
}
} // namespace

StaticTextFlickerFree::StaticTextFlickerFree(QWidget* parent) : DoubleBufferCanvas(parent) {
  static const bool readable = (QAccessible::installFactory(AccessibleLineFor), true);
  Q_UNUSED(readable);
  resize(403, 20);
}

void StaticTextFlickerFree::SetText(const QString& text) {
  const bool changed = text != mText;
  mText = text;
  if (changed) {
    updateGeometry();
    // A screen reader tells a changed progress line as it tells a label's.
    QAccessibleEvent told(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&told);
  }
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
