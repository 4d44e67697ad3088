#include "SignalEnd.h"

#include <unistd.h>

void SignalEnd::Begin() {
  const std::lock_guard lock(_lock);
  _begun = true;
}

// The signal is held back on this thread: only the signal's own thread ends the process.
void SignalEnd::Unless(const std::function<void()>& say) {
  {
    const std::lock_guard lock(_lock);
    if (!_begun) {
      say();
      return;
    }
  }
  for (;;)
    ::pause();
}
