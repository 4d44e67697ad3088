#pragma once
// Keeps controls placed by position anchored to the edges of their container:
// a control anchored to the right or the bottom keeps its distance from that
// edge, one anchored to both left and right (top and bottom) stretches. Edges
// a control is not anchored to are left where the control has put itself.

#include <QList>
#include <QPointer>
#include <QWidget>

class AnchoredLayout {
public:
  enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };

  explicit AnchoredLayout(QWidget* container) : _container(container) {}

  // Records the control's distances from the container's right and bottom edges as they are now.
  void Track(QWidget* control, int anchors);
  // Places every tracked control for the container's present size.
  void Apply();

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
