#pragma once
// Qt starts threads of its own (its shared pool's, the X connection's reader,
// the D-Bus connection's) and, when the system refuses one, only prints
// "QThread::start: Thread creation error": the work meant for that thread is
// lost, and whoever waits for it waits for ever. This watch is how the program
// learns of such a refusal: through Qt's message handler, on the thread that
// asked for the start, at once, before anything waits for the lost work.

#include <QtGlobal>
#include <functional>

namespace platform {

class QtThreadStartWatch {
public:
  // `onRefused` runs on the thread whose start the system refused while the
  // watch lives; Qt's own line is not printed then. One watch at a time.
  explicit QtThreadStartWatch(std::function<void()> onRefused);
  ~QtThreadStartWatch();
  QtThreadStartWatch(const QtThreadStartWatch&) = delete;
  QtThreadStartWatch& operator=(const QtThreadStartWatch&) = delete;

private:
  const std::function<void()> _onRefused;
};

} // namespace platform
