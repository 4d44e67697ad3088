#pragma once
// The rows of a device list as a user tells them apart: by what they say, and
// by how they are drawn.

#include "iDeviceSourceList.h"

#include <QImage>
#include <QList>
#include <QStringList>

// Each device row as "name", or "name @ beside" with what is shown beside the
// name, `dropped` taken out of it.
inline QStringList DescribedRows(const iDeviceSourceList& list, const QString& dropped = {}) {
  QStringList rows;
  for (int row = 1; row < list.ListCount(); ++row) {
    QString beside = list.BesideNameAt(row);
    if (!dropped.isEmpty()) beside.remove(dropped);
    rows << (beside.isEmpty() ? list.NameAt(row) : list.NameAt(row) + " @ " + beside);
  }
  return rows;
}

// Two device rows drawn alike, as "<row> looks like <row>"; nothing when no two
// are. The list lays out the rows added to it later, on the event loop, or at
// once when asked where one is: the places are asked for before it is drawn.
inline QString RowsDrawnAlike(iDeviceSourceList& list) {
  QList<QRect> places;
  for (int row = 1; row < list.ListCount(); ++row)
    places << list.visualItemRect(list.item(row));
  const QImage shot = list.viewport()->grab().toImage();
  const QStringList described = DescribedRows(list);
  for (qsizetype a = 0; a < places.size(); ++a)
    for (qsizetype b = a + 1; b < places.size(); ++b)
      if (shot.copy(places[a]) == shot.copy(places[b])) return described[a] + " looks like " + described[b];
  return {};
}
