#include "StaticTextHeight.h"

#include "Exceptions.h"

#include <QFontMetrics>
#include <QLabel>
#include <climits>

namespace StaticTextHeight {

int ReturnStaticTextHeight(const QLabel* label) {
  if (!label) throw NilObjectException(QStringLiteral("StaticTextHeight.ReturnStaticTextHeight: no label"));
  const QFontMetrics metrics(label->font());
  const QRect bounds(0, 0, std::max(1, label->width()), INT_MAX / 2);
  return metrics.boundingRect(bounds, Qt::TextWordWrap, label->text()).height();
}

} // namespace StaticTextHeight
