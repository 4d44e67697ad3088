#pragma once
// A push button 20 pixels high. When it is first shown it keeps its bottom edge
// where the page put it and takes the height of 20.

#include <QPushButton>

class PushButtonCrossPlatform : public QPushButton {
  Q_OBJECT
public:
  explicit PushButtonCrossPlatform(QWidget* parent = nullptr);
  PushButtonCrossPlatform(const QString& caption, QWidget* parent = nullptr);

  static constexpr int Height = 20;

protected:
  void showEvent(QShowEvent* event) override;
  // The holder's set-up, run once after the height has been set.
  virtual void Event_Open() {}

private:
  bool _opened = false;
};
