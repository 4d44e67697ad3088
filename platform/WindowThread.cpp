#include "WindowThread.h"

#include "Cooperative.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
thread_local bool tNoOtherThread = false;
}

NoOtherThread::NoOtherThread() : _outer(tNoOtherThread) {
  tNoOtherThread = true;
}

NoOtherThread::~NoOtherThread() {
  tNoOtherThread = _outer;
}

bool OnWindowThread() {
  if (InFiber()) return true;
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread() && app->inherits("QGuiApplication") &&
         QThread::currentThread()->loopLevel() > 0;
}

void RequireOffWindowThread([[maybe_unused]] const char* call) {
#ifndef NDEBUG
  if (tNoOtherThread || !OnWindowThread()) return;
  std::fprintf(stderr, "Snapwick: %s was called on the window's thread, which must never wait for a device.\n",
               call);
  std::abort();
#endif
}

} // namespace platform
