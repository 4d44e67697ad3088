/*
 * Keeps process-wide tables keyed by item address: registered frames, resting icons, the running
 * timer and a destroyed-signal connection. StartAnimation creates a timer from the registered
 * frames, and StopAnimation retires it and restores the resting icon. Every public call except
 * TimerOf creates the tables first, so no call order is needed.
 */
#include "AnimatedToolbar.h"

#include "Exceptions.h"

#include <QHash>

namespace {

struct Tables {
  QHash<const ToolItem*, AnimatedToolbar::Frames> animations;
  QHash<const ToolItem*, std::shared_ptr<Picture>> stop_icons;
  QHash<const ToolItem*, AnimatedToolbarTimer*> timers; // owned; deleted later
  QHash<const ToolItem*, QMetaObject::Connection> watches;
};

// Lives for the whole process; never destroyed, so late item deletions find it.
Tables* gTables = nullptr;

void Retire(AnimatedToolbarTimer* timer) {
  if (!timer) return;
  timer->SetMode(Timer::ModeOff);
  // The timer is switched off at once but deleted later by the event loop.
  timer->deleteLater();
}

// A deleted item takes its registrations with it, so that a new item made at
// the same address starts unregistered.
void Watch(ToolItem* button) {
  // One destroyed connection per item, however often it is registered.
  if (gTables->watches.contains(button)) return;
  gTables->watches.insert(button, QObject::connect(button, &QObject::destroyed, [button] {
                            // Runs as the QObject part is destroyed, so `button` serves only as
                            // the key here.
                            if (!gTables) return;
                            gTables->animations.remove(button);
                            gTables->stop_icons.remove(button);
                            Retire(gTables->timers.take(button));
                            gTables->watches.remove(button);
                          }));
}

} // namespace

namespace AnimatedToolbar {

void Initialize() {
  if (!gTables) gTables = new Tables;
}

void AddAnimation(ToolItem* button, const Frames& frames, std::shared_ptr<Picture> stopIcon) {
  Initialize();
  RequireObject(button, "AnimatedToolbar.AddAnimation: no item");
  Watch(button);
  gTables->animations.insert(button, frames);
  gTables->stop_icons.insert(button, std::move(stopIcon));
}

void StartAnimation(ToolItem* button, const QString& caption, const QString& helpTag) {
  Initialize();
  if (!button || !gTables->animations.contains(button)) return;
  // A copy: a later AddAnimation does not reach the timer started here.
  const Frames frames = gTables->animations.value(button);
  auto* timer = new AnimatedToolbarTimer(button, frames);
  timer->SetMode(Timer::ModeMultiple);
  button->SetCaption(caption);
  if (!helpTag.isEmpty()) button->SetHelpTag(helpTag);
  if (!frames.isEmpty()) button->SetIcon(frames.first());
  // A timer already turning the item is retired, and the new one takes its place.
  Retire(gTables->timers.take(button));
  gTables->timers.insert(button, timer);
}

void StopAnimation(ToolItem* button, const QString& caption, const QString& helpTag) {
  Initialize();
  if (!button || !gTables->animations.contains(button)) return;
  AnimatedToolbarTimer* timer = gTables->timers.value(button);
  // Thrown before any icon, caption or table changes.
  if (!timer)
    throw OutOfBoundsException(
        QStringLiteral("AnimatedToolbar.StopAnimation: item \"%1\" is not animating").arg(button->Name()));
  timer->SetMode(Timer::ModeOff);
  button->SetIcon(gTables->stop_icons.value(button));
  button->SetCaption(caption);
  if (!helpTag.isEmpty()) button->SetHelpTag(helpTag);
  Retire(gTables->timers.take(button));
}

AnimatedToolbarTimer* TimerOf(const ToolItem* button) {
  // Does not create the tables: null before the first other call.
  return gTables ? gTables->timers.value(button) : nullptr;
}

} // namespace AnimatedToolbar
