#pragma once
// Test help shared by the page and whole-program tests.

#include "Cooperative.h"
#include "MainWindowFWS.h"
#include "MainWindowFWSToolbar.h"
#include "ToolItem.h"

#include <QTest>
#include <QToolButton>
#include <chrono>
#include <thread>

// Waits, as a user would, until the host toolbar takes clicks again after its
// items changed. On a fiber (a test acting from inside a page's thread) the
// wait blocks briefly, since a fiber cannot run the event loop.
inline bool WaitForToolbarClicks() {
  const int remaining = MainWindowFWS::Instance().ToolbarGuardRemaining();
  if (remaining <= 0) return true;
  if (!platform::InFiber())
    return QTest::qWaitFor([] { return MainWindowFWS::Instance().ToolbarGuardRemaining() <= 0; },
                           remaining + 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(remaining + 1));
  return true;
}

// Clicks the host toolbar's button `name` as a user would.
inline bool ClickToolbar(const QString& name) {
  if (!WaitForToolbarClicks()) return false;
  MainWindowFWSToolbar* toolbar = MainWindowFWS::Instance().MainToolbar();
  for (int i = 0; i < toolbar->Count(); ++i) {
    ToolItem* item = toolbar->Item(i);
    if (item->Name() != name) continue;
    auto* button = qobject_cast<QToolButton*>(toolbar->WidgetOf(item));
    if (!button) return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
  }
  return false;
}
