/*
 * Records each tracked control's gaps to the container's right and bottom edges, and on every
 * resize of the container recomputes the locked edges from those gaps.
 */
#include "AnchoredLayout.h"

#include <QEvent>
#include <algorithm>

AnchoredLayout::AnchoredLayout(QWidget* container) : QObject(container), _container(container) {
  container->installEventFilter(this);
}

void AnchoredLayout::Track(QWidget* control, int anchors) {
  const QRect g = control->geometry();
  // Container 400 wide, control at x 300 with width 80: RightGap is 400 - 380 = 20.
  const Entry entry{control, anchors, _container->width() - (g.x() + g.width()),
                    _container->height() - (g.y() + g.height())};
  for (Entry& known : _entries)
    if (known.Control == control) {
      known = entry;
      return;
    }
  _entries << entry;
}

void AnchoredLayout::Apply() {
  const int width = _container->width();
  const int height = _container->height();
  for (const Entry& entry : _entries) {
    if (!entry.Control) continue;
    QRect g = entry.Control->geometry();
    if (entry.Anchors & Right) {
      // Growing that container to 500: locked left and right, the width becomes 500 - 20 - 300 =
      // 180, never below 0; locked right only, x becomes 500 - 20 - 80 = 400.
      if (entry.Anchors & Left)
        g.setWidth(std::max(0, width - entry.RightGap - g.x()));
      else
        g.moveLeft(width - entry.RightGap - g.width());
    }
    if (entry.Anchors & Bottom) {
      if (entry.Anchors & Top)
        g.setHeight(std::max(0, height - entry.BottomGap - g.y()));
      else
        g.moveTop(height - entry.BottomGap - g.height());
    }
    // Unchanged controls are not touched, so no needless move or resize events follow.
    if (g != entry.Control->geometry()) entry.Control->setGeometry(g);
  }
}

int AnchoredLayout::AnchorsOf(const QWidget* container, const QWidget* control) {
  for (const QObject* child : container->children())
    if (const auto* locks = dynamic_cast<const AnchoredLayout*>(child))
      for (const Entry& entry : locks->_entries)
        if (entry.Control == control) return entry.Anchors;
  return 0;
}

bool AnchoredLayout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _container && event->type() == QEvent::Resize) Apply();
  return QObject::eventFilter(watched, event);
}
