#include "EventLoopPost.h"

#include "Sanitizers.h"
#include "UncaughtExceptions.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#ifdef SNAPWICK_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

namespace {

// Qt orders a posted event after its post with a futex that ThreadSanitizer
// cannot see. The event carries that order to TSan itself, so the call and the
// captures it reads are checked as what they are: code that runs after the post.
void Published(QEvent* event) {
#ifdef SNAPWICK_TSAN
  __tsan_release(event);
#else
  (void)event;
#endif
}

void Received(QEvent* event) {
#ifdef SNAPWICK_TSAN
  __tsan_acquire(event);
#else
  (void)event;
#endif
}

QEvent::Type CallType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class CallEvent : public QEvent {
public:
  explicit CallEvent(std::function<void()> call) : QEvent(CallType()), _call(std::move(call)) {}
  // Also for an event that is dropped unrun, when the application goes first.
  ~CallEvent() override { Received(this); }

  void Run() { Guard(_call); }

private:
  std::function<void()> _call;
};

class Receiver : public QObject {
public:
  bool event(QEvent* event) override {
    // Before the first look into the event: Qt's own events to this object are none of TSan's business.
    Received(event);
    if (event->type() != CallType()) return QObject::event(event);
    static_cast<CallEvent*>(event)->Run();
    return true;
  }
};

// Made by whichever thread posts first, and handed to the window's thread. It lives
// as long as the process: events may be posted to it until the very end.
QObject* TheReceiver(QCoreApplication& app) {
  static QObject* const receiver = [&app] {
    auto* made = new Receiver;
    made->moveToThread(app.thread());
    return made;
  }();
  return receiver;
}

} // namespace

void PostToEventLoop(std::function<void()> call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  auto* event = new CallEvent(std::move(call));
  Published(event);
  QCoreApplication::postEvent(TheReceiver(*app), event);
}

} // namespace platform
