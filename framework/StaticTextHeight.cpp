/*
 * Measures how tall a label's text becomes when word-wrapped at the label's current width, using
 * font metrics alone.
 */
#include "StaticTextHeight.h"

#include "Exceptions.h"

#include <QFontMetrics>
#include <QLabel>
#include <climits>

namespace StaticTextHeight {

int ReturnStaticTextHeight(const QLabel* label) {
  if (!label) throw NilObjectException(QStringLiteral("StaticTextHeight.ReturnStaticTextHeight: no label"));
  return WrappedTextHeight(QFontMetrics(label->font()), label->width(), label->text());
}

int WrappedTextHeight(const QFontMetrics& metrics, int width, const QString& text) {
  // A width below 1 becomes 1, and the nearly unbounded height keeps long text from being clipped.
  const QRect bounds(0, 0, std::max(1, width), INT_MAX / 2);
  return metrics.boundingRect(bounds, Qt::TextWordWrap, text).height();
}

} // namespace StaticTextHeight
