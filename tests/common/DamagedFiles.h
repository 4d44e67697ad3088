#pragma once
// What is wrong with the files of an export folder: a file left under a
// temporary name, or a JPEG file that is empty, cut short or unreadable.

#include "ArtworkHelper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QStringList>

inline QStringList DamagedFiles(const QString& folder) {
  QStringList damaged;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (!path.endsWith(".jpg") || !ArtworkHelper::JpegReachesItsEnd(bytes) ||
        QImage::fromData(bytes).isNull())
      damaged << QDir(folder).relativeFilePath(path);
  }
  damaged.sort();
  return damaged;
}
