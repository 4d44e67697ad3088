#pragma once
// The longest the event loop went without turning while it was watched: a
// timer that should fire every few milliseconds notes each gap between its
// firings. A window whose thread waits for a disk shows it as one long gap.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

class LoopStalls {
public:
  LoopStalls() {
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      _longest = std::max(_longest, _since.restart());
    });
    _since.start();
    _timer.start(5);
  }
  // In milliseconds.
  qint64 Longest() const { return std::max(_longest, _since.elapsed()); }

private:
  QTimer _timer;
  QElapsedTimer _since;
  qint64 _longest = 0;
};
