/*
 * On its first show the button keeps its bottom edge, takes the fixed Height and grows to the
 * style's size hint if the caption does not fit. _opened limits that to one run, and only after it
 * do font or style changes refit the caption. Growth goes away from the edges that AnchoredLayout
 * locks for the button.
 */
#include "PushButtonCrossPlatform.h"

#include "AnchoredLayout.h"
#include "UncaughtExceptions.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionButton>

PushButtonCrossPlatform::PushButtonCrossPlatform(QWidget* parent) : QPushButton(parent) {}

PushButtonCrossPlatform::PushButtonCrossPlatform(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {}

void PushButtonCrossPlatform::showEvent(QShowEvent* event) {
  QPushButton::showEvent(event);
  if (_opened) return;
  _opened = true;
  // Moving the top down by height() - Height keeps the bottom edge in place: a button at y 100
  // that is 23 high goes to y 103 at 20 high, and its bottom stays at 123.
  setGeometry(x(), y() + height() - Height, width(), Height);
  FitCaption();
  platform::Guard([this] { Event_Open(); });
}

void PushButtonCrossPlatform::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  // Before the first show the height is not yet set, so refits wait for showEvent to fit the
  // caption first.
  if (_opened && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) FitCaption();
}

bool PushButtonCrossPlatform::CaptionFits() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  const QFontMetrics metrics = fontMetrics();
  const QSize caption(metrics.horizontalAdvance(text()), metrics.height());
  return room.width() >= caption.width() && room.height() >= caption.height();
}

// Grows only: a button the page made wider than its caption keeps its width.
void PushButtonCrossPlatform::FitCaption() {
  if (CaptionFits()) return;
  const QSize hint = sizeHint();
  QRect g = geometry();
  const int anchors = parentWidget() ? AnchoredLayout::AnchorsOf(parentWidget(), this) : 0;
  // Each shortfall is clamped at 0, so a side already longer than the hint never shrinks.
  const int wider = std::max(0, hint.width() - g.width());
  const int taller = std::max(0, hint.height() - g.height());
  // Anchored right only and 10 pixels short, the left edge moves 10 left; otherwise the right edge
  // moves 10 right. Height grows upward from a bottom lock in the same way.
  const bool right = anchors & AnchoredLayout::Right, left = anchors & AnchoredLayout::Left;
  const bool bottom = anchors & AnchoredLayout::Bottom, top = anchors & AnchoredLayout::Top;
  // Locked to both sides, it is as wide (high) as the page makes it.
  if (!(left && right)) g.adjust(right ? -wider : 0, 0, right ? 0 : wider, 0);
  if (!(top && bottom)) g.adjust(0, bottom ? -taller : 0, 0, bottom ? 0 : taller);
  setGeometry(g);
}
