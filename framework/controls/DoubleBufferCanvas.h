#pragma once
// A canvas that paints through Event_Paint. Qt already composes every widget
// off-screen before it reaches the screen, so there is no buffer of our own
// here; what remains is a repaint that never shows a blank step: the canvas
// paints all of its pixels itself (its parent's background colour first), so
// nothing is erased underneath it between two paints.

#include <QWidget>

class QPainter;

class DoubleBufferCanvas : public QWidget {
  Q_OBJECT
public:
  explicit DoubleBufferCanvas(QWidget* parent = nullptr);

  // Asks for a repaint without erasing first; safe from a fiber.
  void Redraw();
  // Nothing draws outside a paint here.
  QPainter* Graphics() { return nullptr; }
  void Refresh(bool eraseBackground = false);
  // Whether painting goes through a buffer of our own (never on this platform).
  bool IsDoubleBuffered() const { return mDoubleBuffer; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Draws the content on top of the filled background.
  virtual void Event_Paint(QPainter& g) {}
  // Runs once, when the canvas is first shown.
  virtual void Event_Open() {}

private:
  bool mDoubleBuffer = false;
  bool _opened = false;
};
