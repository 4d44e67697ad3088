/*
 * Builds the toolbar items the pages share: push buttons with a caption, an optional icon and
 * optional keys, flexible spaces, and the key lists for going on and going back.
 */
#include "PageToolItems.h"

#include "AppPictures.h"

namespace PageToolItems {

QList<QKeySequence> DefaultKeys() {
  // Both the main Return key and the keypad Enter key act as the default.
  return {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)};
}

QList<QKeySequence> CancelKeys() {
  return {QKeySequence(Qt::Key_Escape)};
}

std::shared_ptr<ToolItem> Button(const QString& name, const QString& caption, const QString& pictureName,
                                 const QList<QKeySequence>& keys) {
  auto item = std::make_shared<ToolItem>(name, ToolItem::PushButton);
  item->SetCaption(caption);
  // AppPictures::Named throws NilObjectException for an unknown picture name, so a wrong name
  // fails as the toolbar is built.
  if (!pictureName.isEmpty()) item->SetIcon(AppPictures::Named(pictureName));
  if (!keys.isEmpty()) item->SetKeys(keys);
  return item;
}

std::shared_ptr<ToolItem> Space(const QString& name) {
  auto item = std::make_shared<ToolItem>(name, ToolItem::FlexibleSpace);
  item->SetCaption(QStringLiteral("Untitled"));
  return item;
}

} // namespace PageToolItems
