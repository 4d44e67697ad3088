/*
 * Paints each row through the list's own drawing, background before text, and gives every row the
 * style's width with the fixed RowHeight.
 */
#include "iDeviceSourceListDelegate.h"

#include "iDeviceSourceList.h"

#include <QPainter>

iDeviceSourceListDelegate::iDeviceSourceListDelegate(iDeviceSourceList* list)
    : QStyledItemDelegate(list), _list(list) {}

void iDeviceSourceListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  const bool selected = option.state.testFlag(QStyle::State_Selected);
  // Saved and restored around both calls, so pens, fonts or clipping that the list's drawing sets
  // do not reach the next row painted.
  painter->save();
  _list->Event_CellBackgroundPaint(*painter, option.rect, selected);
  _list->Event_CellTextPaint(*painter, option.rect, index.row(), selected,
                             option.palette.color(QPalette::Text));
  painter->restore();
}

QSize iDeviceSourceListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
  return {QStyledItemDelegate::sizeHint(option, index).width(), RowHeight};
}
