#pragma once
// The one way for another thread (an export worker, the phone library's
// callback thread) to hand work to the event loop of the window's thread.

#include <functional>

namespace platform {

// Runs `call` on the window's thread's event loop, after everything the calling
// thread did before it. Any thread; without an application object nothing runs.
// An exception that `call` lets out goes to the uncaught-exception handler.
void PostToEventLoop(std::function<void()> call);

} // namespace platform
