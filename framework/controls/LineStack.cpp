#include "LineStack.h"

#include "AnchoredLayout.h"

#include <QEvent>
#include <QLabel>
#include <algorithm>

LineStack::LineStack(QWidget* container, AnchoredLayout* locks, const QList<QWidget*>& lines)
    : QObject(container), _container(container), _locks(locks) {
  for (QWidget* line : lines)
    _lines << Line{line, line->y(), line->height(), 0};
  container->installEventFilter(this);
}

bool LineStack::HasText(const QWidget* control) {
  return control->hasHeightForWidth() || qobject_cast<const QLabel*>(control);
}

int LineStack::Needed(const QWidget* control) {
  return control->hasHeightForWidth() ? control->heightForWidth(control->width()) : control->sizeHint().height();
}

// Controls of one design top form a row, as tall as its tallest text. A
// control without text (a progress bar, a button) keeps the height it has
// and only moves by as much as the rows above it grew.
void LineStack::Apply() {
  int pushed = 0; // how far the rows above moved down past their design
  int rowPushed = 0;
  int rowTop = -1;
  int rowGrowth = 0;
  for (Line& line : _lines) {
    if (!line.Control) continue;
    if (line.Top != rowTop) {
      pushed += rowGrowth;
      rowTop = line.Top;
      rowPushed = pushed;
      rowGrowth = 0;
    }
    const int shift = _offset + rowPushed;
    QRect g = line.Control->geometry();
    if (HasText(line.Control)) {
      const int height = std::max(line.Height, Needed(line.Control));
      rowGrowth = std::max(rowGrowth, height - line.Height);
      g = QRect(g.x(), line.Top + shift, g.width(), height);
    } else {
      g.translate(0, shift - line.Shift);
    }
    line.Shift = shift;
    if (g != line.Control->geometry()) line.Control->setGeometry(g);
  }
  _grown = pushed + rowGrowth;
  if (Placed) Placed();
}

void LineStack::SetOffset(int pixels) {
  _offset = pixels;
  Apply();
}

// A line whose font or text changed asks its container for a new layout.
bool LineStack::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _container && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    if (_locks) _locks->Apply();
    Apply();
  }
  return QObject::eventFilter(watched, event);
}
