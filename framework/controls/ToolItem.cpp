#include "ToolItem.h"

#include <QPixmap>
#include <QWidget>

ToolItem::ToolItem(const QString& name, Style style) : QWidgetAction(nullptr), _style(style) {
  setObjectName(name);
}

ToolItem::~ToolItem() = default;

void ToolItem::SetIcon(std::shared_ptr<Picture> icon) {
  _icon = std::move(icon);
  setIcon(_icon ? QIcon(QPixmap::fromImage(_icon->Image())) : QIcon());
}

void ToolItem::SetHelpTag(const QString& tag) {
  _helpTag = tag;
  setToolTip(tag);
}

QWidget* ToolItem::createWidget(QWidget* parent) {
  // Null makes the toolbar draw an ordinary tool button for the item.
  if (_style != FlexibleSpace) return nullptr;
  auto* space = new QWidget(parent);
  space->setObjectName(objectName());
  space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return space;
}
