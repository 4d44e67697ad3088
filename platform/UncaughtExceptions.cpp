#include "UncaughtExceptions.h"

#include "AppServices.h"
#include "Cooperative.h"
#include "Thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtGlobal>

namespace platform {
namespace {

UncaughtHandler& Handler() {
  static UncaughtHandler handler;
  return handler;
}

void DefaultReport(std::exception_ptr error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    qWarning("Uncaught exception: %s", e.what());
  } catch (...) {
    qWarning("Uncaught exception of an unknown type");
  }
}

void CallHandler(std::exception_ptr error) noexcept {
  try {
    if (Handler())
      Handler()(error);
    else
      DefaultReport(error);
  } catch (...) {
    // The handler must never take the program down with it.
    DefaultReport(std::current_exception());
  }
}

} // namespace

UncaughtHandler SetUncaughtExceptionHandler(UncaughtHandler handler) {
  auto previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

namespace {
// Work that ended because what it worked for was closed, or because the quit
// has begun, is no error.
bool IsCancellation(std::exception_ptr error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const FiberCancelled&) {
    return true;
  } catch (const QuitHasBegun&) {
    return true;
  } catch (...) {
  }
  return false;
}
} // namespace

void ReportUncaught(std::exception_ptr error) noexcept {
  if (!error || IsCancellation(error)) return;
  auto* app = QCoreApplication::instance();
  if (InFiber() && app) {
    // The handler may open a modal window, which a fiber must never do.
    QMetaObject::invokeMethod(
        app, [error] { CallHandler(error); }, Qt::QueuedConnection);
    return;
  }
  CallHandler(error);
}

} // namespace platform
