#pragma once
// What a fiber tells while a call it made off the window's thread (OffGuiThread)
// gets no answer: a device that stops answering (a dying disk, a stalled USB
// bridge, a phone whose file service hangs) holds that call, never the window,
// and the page that waits says so. While a notice lives on a fiber, its `tell`
// runs on that fiber with true once one of the fiber's calls has waited
// kAfterMs, and with false once that call has answered after all. Notices nest:
// the innermost one of the fiber is told. Outside a fiber a notice hears nothing.

#include <functional>

class Thread;

namespace platform {

class WaitNotice {
public:
  // Longer than any healthy device takes for one open, stat or read, even a
  // slow one on a busy machine.
  static constexpr int kAfterMs = 2000;

  explicit WaitNotice(std::function<void(bool waiting)> tell);
  ~WaitNotice();
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;

  // Tells the running fiber's innermost notice, when it has one.
  static void TellRunningFiber(bool waiting);

private:
  std::function<void(bool)> _tell;
  Thread* _fiber;
  WaitNotice* _outer = nullptr;
};

} // namespace platform
