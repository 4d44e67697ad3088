#pragma once
// The host window's one toolbar. It shows the items of the page on top; it
// keeps them alive while it shows them, and until the event that took them off
// has ended.

#include "ToolItem.h"

#include <QStringList>
#include <QToolBar>
#include <memory>
#include <vector>

class MainWindowFWSToolbar : public QToolBar {
  Q_OBJECT
public:
  explicit MainWindowFWSToolbar(QWidget* parent = nullptr);

  void Append(std::shared_ptr<ToolItem> item);
  void Clear();
  int Count() const { return static_cast<int>(_items.size()); }
  // Null outside 0 … Count() - 1.
  ToolItem* Item(int index) const;
  QStringList ItemNames() const;
  // The widget that shows an item (tests, screenshots); null when not shown.
  QWidget* WidgetOf(const ToolItem* item) const;

private:
  std::vector<std::shared_ptr<ToolItem>> _items;
};
