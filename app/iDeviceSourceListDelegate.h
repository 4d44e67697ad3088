#pragma once
// Paints the rows of the device list through the list's own drawing operations.

#include <QStyledItemDelegate>

class iDeviceSourceList;

class iDeviceSourceListDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit iDeviceSourceListDelegate(iDeviceSourceList* list);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  static constexpr int RowHeight = 30;

private:
  iDeviceSourceList* _list;
};
