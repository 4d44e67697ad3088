#pragma once
// A label that tells its holder when the pointer enters or leaves it and when
// it is pressed: the links of the About box and of the agreement page.

#include <QLabel>
#include <functional>

class MouseLabel : public QLabel {
  Q_OBJECT
public:
  explicit MouseLabel(QWidget* parent = nullptr) : QLabel(parent) {}

  std::function<void()> OnMouseEnter;
  std::function<void()> OnMouseExit;
  // Answers true when it took the click over.
  std::function<bool(int x, int y)> OnMouseDown;

protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};
