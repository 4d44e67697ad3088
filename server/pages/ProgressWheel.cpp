/*
 * A 16 by 16 label whose timer runs only while it is shown and steps through the wheel frames
 * every kFrameMs, loading each frame's picture from Resources.
 */
#include "ProgressWheel.h"

#include "Resources.h"

#include <QPixmap>

ProgressWheel::ProgressWheel(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("ProgressWheel1"));
  resize(16, 16);
  _spin.setInterval(kFrameMs);
  QObject::connect(&_spin, &QTimer::timeout, this, [this] { Advance(); });
  setPixmap(QPixmap::fromImage(Resources::Picture(QStringLiteral("ProgressWheel0"), QSize(16, 16))));
}

void ProgressWheel::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  _spin.start();
}

void ProgressWheel::hideEvent(QHideEvent* event) {
  _spin.stop();
  QLabel::hideEvent(event);
}

// Wraps after the last frame: with kFrames 12, frame 11 is followed by 0. The picture is sized to
// the label's current size, not the 16 by 16 of the constructor.
void ProgressWheel::Advance() {
  _frame = (_frame + 1) % kFrames;
  setPixmap(QPixmap::fromImage(
      Resources::Picture(QStringLiteral("ProgressWheel%1").arg(_frame), QSize(width(), height()))));
}
