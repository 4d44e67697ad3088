#pragma once
// Turns one toolbar item's icon through its frames: the first tick at the next
// pass of the event loop, then one every 100 ms.

#include "Picture.h"
#include "Timer.h"
#include "ToolItem.h"

#include <QList>
#include <QPointer>
#include <cstdint>
#include <memory>

class AnimatedToolbarTimer : public Timer {
  Q_OBJECT
public:
  using Frames = QList<std::shared_ptr<Picture>>;

  AnimatedToolbarTimer(ToolItem* button, Frames frames);

  static constexpr int FramePeriod = 100;

  // One tick; public so that a test can step the animation without a clock.
  void Event_Action() override;

  std::int64_t FrameCounter() const { return _frameCounter; }

private:
  Frames icons;
  QPointer<ToolItem> tbi;
  std::int64_t _frameCounter = 0;
  std::int32_t _frameCount = 0;
  bool _counted = false;
};
