#pragma once
// One item of a toolbar: a push button (icon, caption, help tag) or a flexible
// space that takes up the room left between the buttons. Pages tell items
// apart by their Name. Items are shared between a page's toolbar and the host
// toolbar that shows them (std::shared_ptr, no QObject parent).

#include "Picture.h"

#include <QKeySequence>
#include <QList>
#include <QWidgetAction>
#include <memory>

class ToolItem : public QWidgetAction {
  Q_OBJECT
public:
  enum Style { PushButton, FlexibleSpace };

  explicit ToolItem(const QString& name, Style style = PushButton);
  ~ToolItem() override;

  QString Name() const { return objectName(); }
  Style ItemStyle() const { return _style; }

  QString Caption() const { return text(); }
  void SetCaption(const QString& caption);
  // The tool tip shows the help tag, else the caption, and the item's key; the
  // help tag is only what was set.
  QString HelpTag() const { return _helpTag; }
  void SetHelpTag(const QString& tag);
  // Keys that press the item while it is in the host window's toolbar.
  void SetKeys(const QList<QKeySequence>& keys);
  // The picture last given; null for none.
  std::shared_ptr<Picture> Icon() const { return _icon; }
  void SetIcon(std::shared_ptr<Picture> icon);

protected:
  QWidget* createWidget(QWidget* parent) override;

private:
  void ShowToolTip();

  Style _style;
  std::shared_ptr<Picture> _icon;
  QString _helpTag;
};
