#pragma once
// Keeps the controls of a page or window where their edge locks put them while
// the container changes size: a control locked to the right or the bottom keeps
// its distance from that edge, one locked to both left and right (top and
// bottom) stretches, and an edge a control is not locked to stays where the
// control has put itself. The one layout rule of every page and window.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class AnchoredLayout : public QObject {
public:
  enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8, All = Left | Top | Right | Bottom };

  // Follows the container's resizes from now on.
  explicit AnchoredLayout(QWidget* container);

  // Records the control's distances from the container's right and bottom edges
  // as they are now; tracking a control again replaces what was recorded.
  void Track(QWidget* control, int anchors);
  // Places every tracked control for the container's present size. Runs by
  // itself on every resize; call it after resizing a container not shown yet.
  void Apply();
  // The edges `control` is locked to in `container`; 0 where it is not tracked.
  static int AnchorsOf(const QWidget* container, const QWidget* control);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Entry {
    QPointer<QWidget> Control;
    int Anchors = 0;
    int RightGap = 0;
    int BottomGap = 0;
  };
  QWidget* _container;
  QList<Entry> _entries;
};
