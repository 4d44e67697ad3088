#pragma once
// The spinning progress indicator: the twelve wheel frames shown in turn while visible.

#include <QLabel>
#include <QTimer>

class ProgressWheel : public QLabel {
  Q_OBJECT
public:
  explicit ProgressWheel(QWidget* parent = nullptr);

  static constexpr int kFrames = 12;
  static constexpr int kFrameMs = 80;

  int Frame() const { return _frame; }

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void Advance();
  QTimer _spin;
  int _frame = 0;
};
