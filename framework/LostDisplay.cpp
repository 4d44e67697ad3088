#include "LostDisplay.h"

#include <QGuiApplication>
#include <QThread>
#include <atomic>
#include <xcb/xcb.h>

namespace {
// The one that listens; Qt's handler is one for the process.
std::atomic<LostDisplay*> gListening{nullptr};
// Where every message goes on to, also once nobody listens: a handler put
// in after this one may still call it.
std::atomic<QtMessageHandler> gPrevious{nullptr};
} // namespace

LostDisplay::LostDisplay(std::function<void()> onLost) : _onLost(std::move(onLost)) {
  gListening = this;
  const QtMessageHandler previous = qInstallMessageHandler(&LostDisplay::Heard);
  if (previous != &LostDisplay::Heard) gPrevious = previous;
}

LostDisplay::~LostDisplay() {
  gListening = nullptr;
  // A handler put in after this one stays.
  const QtMessageHandler current = qInstallMessageHandler(gPrevious.load());
  if (current != &LostDisplay::Heard) qInstallMessageHandler(current);
}

bool LostDisplay::Broken() {
  const auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  return connection && xcb_connection_has_error(connection) != 0;
}

void LostDisplay::Heard(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (const QtMessageHandler previous = gPrevious.load()) previous(type, context, message);
  LostDisplay* self = gListening;
  const QCoreApplication* app = QCoreApplication::instance();
  if (!self || self->_told || !app || QThread::currentThread() != app->thread() || !Broken()) return;
  self->_told = true;
  self->_onLost();
}
