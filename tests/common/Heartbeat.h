#pragma once
// Started before a step, it beats as soon as the event loop turns again,
// however fast the step: a step that blocks the loop (a read waiting on a
// pipe) keeps it from beating.

#include <QObject>
#include <QTimer>

class Heartbeat {
public:
  Heartbeat() {
    _timer.setSingleShot(true);
    QObject::connect(&_timer, &QTimer::timeout, [this] { ++_beats; });
  }

  void Listen() {
    _beats = 0;
    _timer.start(0);
  }
  int Beats() const { return _beats; }

private:
  QTimer _timer;
  int _beats = 0;
};
