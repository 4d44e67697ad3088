#pragma once
// The one way our code shows a modal window. Its nested event loop keeps the
// fibers and timers going; a fiber must never open one itself (it would run the
// event loop from inside a fiber), so a call from a fiber raises RuntimeException.

#include <QPointer>
#include <functional>

class QDialog;
class QWidget;

int RunModal(QDialog& dialog);

// What a new modal window belongs to and opens over: the modal window open
// now, else the host window; none while there is no host window on screen.
QWidget* ModalParent();

// Makes a `Dialog` over ModalParent(), lets `setUp` prepare it, shows it
// modally and deletes it once it has closed. The window lives on the heap: a
// parent destroyed while it is open (the quit on a signal) takes it along.
template <class Dialog> int RunModalOverHost(const std::function<void(Dialog&)>& setUp = {}) {
  QPointer<Dialog> dialog = new Dialog(ModalParent());
  if (setUp) setUp(*dialog);
  const int result = RunModal(*dialog);
  delete dialog.data();
  return result;
}
