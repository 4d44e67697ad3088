#pragma once
// Where a window of the program may stand: whole inside the part of its screen
// that the desktop's panels and docks leave free, so that no button of it lies
// beyond an edge the user cannot reach.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace ScreenFit {
// `frame` moved by the least distance that brings it inside `area`. A frame
// wider or taller than `area` keeps its size and starts at the area's left or
// top edge, so its title bar and its left side stay reachable.
QRect Inside(QRect frame, const QRect& area);
// `frame` centred on `area`, then moved inside it.
QRect Centred(QRect frame, const QRect& area);

// The free area of the screen the top-level `window` stands on; empty where
// the platform knows no screen.
QRect FreeArea(const QWidget& window);
// The window manager's frame around the top-level `window` (none until the
// window manager has told it).
QMargins FrameMargins(const QWidget& window);
// The largest size of `window`'s client area whose frame fits the free area;
// an unbounded size where there is no screen.
QSize LargestClient(const QWidget& window);
// Leaves the top-level `window` where it stands when `keep` is set and its
// whole frame lies inside the free area, else centres it there; whether it
// was kept. Nothing moves without a screen.
bool Place(QWidget& window, bool keep);
} // namespace ScreenFit
