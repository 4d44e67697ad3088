#pragma once
// Test help shared by the page and whole-program tests.

#include "MainWindowFWS.h"
#include "MainWindowFWSToolbar.h"
#include "ToolItem.h"

#include <QTest>
#include <QToolButton>

// Clicks the host toolbar's button `name` as a user would.
inline bool ClickToolbar(const QString& name) {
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
