#pragma once
// The one way for another thread (an export worker, the phone library's
// callback thread) to hand work to the event loop of the GUI thread.

#include <functional>

namespace platform {

// Runs `call` on the GUI thread's event loop, after everything the calling
// thread did before it. Any thread; without an application object nothing runs.
// An exception that `call` lets out goes to the uncaught-exception handler.
void PostToEventLoop(std::function<void()> call);

} // namespace platform
