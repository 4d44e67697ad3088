/*
 * Keeps a window whole inside its screen's free area: spans are moved the least distance in, or
 * centred, and client sizes are bounded by that area minus the frame. Place keeps a frame that
 * already fits when asked to, else centres it.
 */
#include "ScreenFit.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace ScreenFit {
namespace {

// The start of a span of `length` moved the least distance into [low, high].
int Clamp(int start, int length, int low, int high) {
  // A span no shorter than the area starts at its low edge: length 900 in 0..800 gives 0.
  // Otherwise start 700, length 200 in 0..800 clamps to 600.
  if (length >= high - low) return low;
  return std::clamp(start, low, high - length);
}

} // namespace

QRect Inside(QRect frame, const QRect& area) {
  if (area.isEmpty()) return frame;
  frame.moveTo(Clamp(frame.x(), frame.width(), area.x(), area.x() + area.width()),
               Clamp(frame.y(), frame.height(), area.y(), area.y() + area.height()));
  return frame;
}

QRect Centred(QRect frame, const QRect& area) {
  if (area.isEmpty()) return frame;
  frame.moveCenter(area.center());
  return Inside(frame, area);
}

QRect FreeArea(const QWidget& window) {
  const QScreen* screen = window.screen();
  return screen ? screen->availableGeometry() : QRect();
}

QMargins FrameMargins(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect client = window.geometry();
  // Each margin is the gap between the frame's and the client's edge on that side.
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

QSize LargestClient(const QWidget& window) {
  const QRect area = FreeArea(window);
  // With no screen known, the client size is not bounded.
  if (area.isEmpty()) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
  // The free area minus the frame, never below 1 by 1.
  return area.size().shrunkBy(FrameMargins(window)).expandedTo({1, 1});
}

bool Place(QWidget& window, bool keep) {
  const QRect area = FreeArea(window);
  if (area.isEmpty()) return keep;
  const QRect frame = window.frameGeometry();
  // A window the caller wants kept stays put while its whole frame fits; the result tells whether
  // it was kept.
  if (keep && area.contains(frame)) return true;
  const QRect target = Centred(frame, area);
  // QWidget::move places a window's frame, not its client area.
  if (target.topLeft() != frame.topLeft()) window.move(target.topLeft());
  return false;
}

} // namespace ScreenFit
