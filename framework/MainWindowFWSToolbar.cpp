#include "MainWindowFWSToolbar.h"

#include <utility>

MainWindowFWSToolbar::MainWindowFWSToolbar(QWidget* parent) : QToolBar(parent) {
  setObjectName(QStringLiteral("MainToolbar"));
  setMovable(false);
  setFloatable(false);
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setIconSize(QSize(32, 32));
  setContextMenuPolicy(Qt::PreventContextMenu);
}

void MainWindowFWSToolbar::Append(std::shared_ptr<ToolItem> item) {
  if (!item) return;
  addAction(item.get());
  // A toolbar keeps its buttons out of the focus chain; ours are the pages' only
  // way on, so Tab reaches them and Space presses them.
  if (item->ItemStyle() == ToolItem::PushButton)
    if (QWidget* button = widgetForAction(item.get())) button->setFocusPolicy(Qt::TabFocus);
  _items.push_back(std::move(item));
}

void MainWindowFWSToolbar::Clear() {
  for (const auto& item : _items)
    removeAction(item.get());
  // The click or key that cleared the toolbar may still be in one of its items'
  // handlers: the items it held go once the event loop turns again.
  QMetaObject::invokeMethod(
      this, [taken = std::exchange(_items, {})] {}, Qt::QueuedConnection);
}

ToolItem* MainWindowFWSToolbar::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return _items[static_cast<std::size_t>(index)].get();
}

QStringList MainWindowFWSToolbar::ItemNames() const {
  QStringList names;
  for (const auto& item : _items)
    names << item->Name();
  return names;
}

QWidget* MainWindowFWSToolbar::WidgetOf(const ToolItem* item) const {
  return item ? widgetForAction(const_cast<ToolItem*>(item)) : nullptr;
}
