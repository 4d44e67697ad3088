#include "QtThreadStartWatch.h"

#include "Exceptions.h"

#include <atomic>
#include <mutex>

namespace platform {
namespace {

// The message Qt gives for a start the system refused, whatever error follows it.
const QLatin1String kRefusedStart("QThread::start: Thread creation error");

// Any thread may log while a watch comes or goes. The callback runs under the
// lock its watch's destructor takes, so it never outlives the watch; a lock
// of its own kind, as the callback may log a refusal itself.
std::recursive_mutex gLock;
const std::function<void()>* gOnRefused = nullptr;
std::atomic<QtMessageHandler> gPrevious{nullptr};

void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(kRefusedStart)) {
    const std::lock_guard held(gLock);
    if (gOnRefused) {
      (*gOnRefused)();
      return;
    }
  }
  if (const QtMessageHandler previous = gPrevious.load()) previous(type, context, message);
}

} // namespace

QtThreadStartWatch::QtThreadStartWatch(std::function<void()> onRefused) : _onRefused(std::move(onRefused)) {
  {
    const std::lock_guard held(gLock);
    if (gOnRefused) throw RuntimeException(QStringLiteral("QtThreadStartWatch: one watch at a time"));
    gOnRefused = &_onRefused;
  }
  gPrevious.store(qInstallMessageHandler(Handle));
}

QtThreadStartWatch::~QtThreadStartWatch() {
  qInstallMessageHandler(gPrevious.load());
  const std::lock_guard held(gLock);
  gOnRefused = nullptr;
}

} // namespace platform
