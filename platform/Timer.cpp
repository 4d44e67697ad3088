/*
 * Wraps a precise QTimer. Every mode change or Reset restarts it through Apply, and each timeout
 * runs the action through Fire.
 */
#include "Timer.h"

#include "UncaughtExceptions.h"

Timer::Timer(QObject* parent) : QObject(parent) {
  _timer.setTimerType(Qt::PreciseTimer);
  connect(&_timer, &QTimer::timeout, this, [this] { Fire(); });
}

void Timer::SetMode(int mode) {
  _mode = mode;
  Apply();
}

void Timer::SetPeriod(int ms) {
  _period = ms < 0 ? 0 : ms;
  // While the timer is off, the new period is only stored and the next SetMode applies it.
  if (_mode != ModeOff) Apply();
}

void Timer::Reset() { Apply(); }

void Timer::Apply() {
  _timer.stop();
  if (_mode == ModeOff) return;
  _timer.setSingleShot(_mode == ModeSingle);
  _timer.start(_period);
}

void Timer::Fire() {
  // Turning off before the action lets the action read mode 0 and call SetMode(1) to start the
  // timer again.
  if (_mode == ModeSingle) _mode = ModeOff;
  platform::Guard([this] { Event_Action(); });
}

void Timer::Event_Action() {
  if (OnAction) OnAction();
}
