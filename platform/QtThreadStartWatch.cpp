#include "QtThreadStartWatch.h"

#include "Exceptions.h"

#include <atomic>

namespace platform {
namespace {

// The message Qt gives for a start the system refused, whatever error follows it.
const QLatin1String kRefusedStart("QThread::start: Thread creation error");

// Any thread may log while a watch comes or goes: both are read atomically.
std::atomic<const std::function<void()>*> gOnRefused{nullptr};
std::atomic<QtMessageHandler> gPrevious{nullptr};

void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(kRefusedStart)) {
    if (const std::function<void()>* onRefused = gOnRefused.load()) {
      (*onRefused)();
      return;
    }
  }
  if (const QtMessageHandler previous = gPrevious.load()) previous(type, context, message);
}

} // namespace

QtThreadStartWatch::QtThreadStartWatch(std::function<void()> onRefused) : _onRefused(std::move(onRefused)) {
  const std::function<void()>* none = nullptr;
  if (!gOnRefused.compare_exchange_strong(none, &_onRefused))
    throw RuntimeException(QStringLiteral("QtThreadStartWatch: one watch at a time"));
  gPrevious.store(qInstallMessageHandler(Handle));
}

QtThreadStartWatch::~QtThreadStartWatch() {
  qInstallMessageHandler(gPrevious.load());
  gOnRefused.store(nullptr);
}

} // namespace platform
