#pragma once
// The one way our code shows a modal window. Its nested event loop keeps the
// fibers and timers going; a fiber must never open one itself (it would run the
// event loop from inside a fiber), so a call from a fiber raises RuntimeException.

class QDialog;

int RunModal(QDialog& dialog);
