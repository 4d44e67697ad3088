#pragma once
// A push button 20 pixels high. When it is first shown it keeps its bottom edge
// where the page put it and takes the height of 20. A caption that would not
// fit (a large desktop font) gets the room the style asks for instead: the
// button grows away from the edges it is locked to, so the page's edges keep
// their distances.

#include <QPushButton>

class PushButtonCrossPlatform : public QPushButton {
  Q_OBJECT
public:
  explicit PushButtonCrossPlatform(QWidget* parent = nullptr);
  PushButtonCrossPlatform(const QString& caption, QWidget* parent = nullptr);

  static constexpr int Height = 20;

  // Whether the caption shows whole inside the style's room for it.
  bool CaptionFits() const;

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  // The holder's set-up, run once after the height has been set.
  virtual void Event_Open() {}

private:
  void FitCaption();

  bool _opened = false;
};
