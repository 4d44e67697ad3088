#pragma once
// Lines of text placed one under another at the tops and heights a page
// designed for the usual font. At a larger font a line takes the height its
// text needs, and the lines under it move down by as much, keeping the gap the
// design left between them; at the usual font nothing moves. Runs after the
// container's edge locks, so a line's height is measured at its final width.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class AnchoredLayout;

class LineStack : public QObject {
public:
  // `lines` from top to bottom, at their design places now (those of one top
  // form a row); `locks` (may be null) places them sideways first.
  LineStack(QWidget* container, AnchoredLayout* locks, const QList<QWidget*>& lines);

  // Places the lines for their present texts, fonts and widths.
  void Apply();
  // Moves every design top down by `pixels` (room taken above the lines).
  void SetOffset(int pixels);
  // How far the lines' bottom lies below its design, offset apart.
  int Grown() const { return _grown; }
  // Runs after each placing; the container may make room for the lines.
  std::function<void()> Placed;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Line {
    QPointer<QWidget> Control;
    int Top = 0;
    int Height = 0;
    int Shift = 0; // how far it stands below its design now
  };
  static bool HasText(const QWidget* control);
  static int Needed(const QWidget* control);

  QWidget* _container;
  AnchoredLayout* _locks;
  QList<Line> _lines;
  int _offset = 0;
  int _grown = 0;
};
