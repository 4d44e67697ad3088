#pragma once
// The items of the pages' toolbars: push buttons with a picture, and the
// flexible space between them.

#include "ToolItem.h"

#include <memory>

namespace PageToolItems {
// The keys of a page's one obvious way on, and of its way back or out.
QList<QKeySequence> DefaultKeys();
QList<QKeySequence> CancelKeys();

// An enabled push button; an empty picture name gives a button without icon.
std::shared_ptr<ToolItem> Button(const QString& name, const QString& caption, const QString& pictureName,
                                 const QList<QKeySequence>& keys = {});
std::shared_ptr<ToolItem> Space(const QString& name);
} // namespace PageToolItems
