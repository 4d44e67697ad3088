#include "AnimatedToolbarTimer.h"

AnimatedToolbarTimer::AnimatedToolbarTimer(ToolItem* button, Frames frames)
    : icons(std::move(frames)), tbi(button) {
  SetPeriod(0);
}

void AnimatedToolbarTimer::Event_Action() {
  if (!_counted) {
    _frameCount = static_cast<std::int32_t>(icons.size());
    _counted = true;
  }
  if (Period() != FramePeriod) SetPeriod(FramePeriod);
  // An item deleted while it turns, or no frames at all: nothing to show.
  if (!tbi || _frameCount <= 0) return;
  tbi->SetIcon(icons[static_cast<qsizetype>(_frameCounter % _frameCount)]);
  ++_frameCounter;
}
