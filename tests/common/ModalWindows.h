#pragma once
// Where modal windows open: the host window placed on the screen, and the
// frame of the modal window that a call shows, taken while it is open.

#include "HelperWindowFWS.h"
#include "MainWindowFWS.h"

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTest>
#include <QTimer>
#include <functional>

// The host window holding one page of `size`, its frame moved to `topLeft`;
// null when it does not get there.
inline MainWindowFWS* HostWindowAt(QPoint topLeft, QSize size = {460, 440}) {
  auto* page = new HelperWindowFWS();
  page->resize(size);
  page->Show(true);
  MainWindowFWS& host = MainWindowFWS::Instance();
  host.move(topLeft);
  if (!QTest::qWaitForWindowExposed(&host)) return nullptr;
  if (!QTest::qWaitFor([&host, topLeft] { return host.frameGeometry().topLeft() == topLeft; }, 10000))
    return nullptr;
  return &host;
}

// Runs `open`, which shows a modal window and returns once that has closed:
// the window's frame is taken as soon as it is on screen, then it is closed.
// An invalid rectangle when no modal window came.
inline QRect FrameOfModalWindow(const std::function<void()>& open) {
  QRect frame;
  QTimer look;
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&frame] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    frame = dialog->frameGeometry();
    dialog->reject();
  });
  look.start();
  open();
  return frame;
}

inline QString Shown(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
