/*
 * A toolbar action that holds its icon picture and help tag; each setter of caption, help tag or
 * keys rebuilds the tool tip from all three. createWidget makes a stretching blank widget for
 * flexible spaces only, and shortcut events are flagged while they are dispatched.
 */
#include "ToolItem.h"

#include <QEvent>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

ToolItem::ToolItem(const QString& name, Style style) : QWidgetAction(nullptr), _style(style) {
  setObjectName(name);
}

ToolItem::~ToolItem() = default;

void ToolItem::SetIcon(std::shared_ptr<Picture> icon) {
  _icon = std::move(icon);
  // A null picture clears the icon.
  setIcon(_icon ? QIcon(QPixmap::fromImage(_icon->Image())) : QIcon());
}

void ToolItem::SetCaption(const QString& caption) {
  setText(caption);
  ShowToolTip();
}

void ToolItem::SetHelpTag(const QString& tag) {
  _helpTag = tag;
  ShowToolTip();
}

void ToolItem::SetKeys(const QList<QKeySequence>& keys) {
  setShortcuts(keys);
  setShortcutContext(Qt::WindowShortcut);
  ShowToolTip();
}

void ToolItem::ShowToolTip() {
  // With no help tag, caption "Save" and a first key whose native text is "Ctrl+S", the tip is
  // "Save (Ctrl+S)".
  const QString tip = _helpTag.isEmpty() ? text() : _helpTag;
  const QKeySequence key = shortcut();
  setToolTip(key.isEmpty() ? tip
                           : tip + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + u')');
}

QWidget* ToolItem::createWidget(QWidget* parent) {
  // Null makes the toolbar draw an ordinary tool button for the item.
  if (_style != FlexibleSpace) return nullptr;
  auto* space = new QWidget(parent);
  space->setObjectName(objectName());
  // An expanding width makes the space take the room the buttons leave.
  space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return space;
}

bool ToolItem::event(QEvent* event) {
  if (event->type() != QEvent::Shortcut) return QWidgetAction::event(event);
  // The action may close the page, and this item goes with the page's toolbar.
  const QPointer<ToolItem> alive(this);
  _pressedByKey = true;
  const bool handled = QWidgetAction::event(event);
  if (alive) _pressedByKey = false;
  return handled;
}
