#include "PageToolItems.h"

#include "AppPictures.h"

namespace PageToolItems {

std::shared_ptr<ToolItem> Button(const QString& name, const QString& caption, const QString& pictureName) {
  auto item = std::make_shared<ToolItem>(name, ToolItem::PushButton);
  item->SetCaption(caption);
  if (!pictureName.isEmpty()) item->SetIcon(AppPictures::Named(pictureName));
  return item;
}

std::shared_ptr<ToolItem> Space(const QString& name) {
  auto item = std::make_shared<ToolItem>(name, ToolItem::FlexibleSpace);
  item->SetCaption(QStringLiteral("Untitled"));
  return item;
}

} // namespace PageToolItems
