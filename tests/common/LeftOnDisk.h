#pragma once
// What a copy left on the disk copied to that it should not have: a file
// under one of its hidden names (a photo's working file, ".snapwick-…part",
// a probe of what the disk takes, ".snapwick-probe-…"), and, with
// `emptyFolders`, a folder with nothing in it (an export or album folder made
// for photos that never came). Paths relative to `root`, folders with a
// trailing "/", sorted.

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

inline QStringList LeftOnDisk(const QString& root, bool emptyFolders = true) {
  constexpr QDir::Filters kEverything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
  QStringList left;
  QDirIterator all(root, kEverything, QDirIterator::Subdirectories);
  while (all.hasNext()) {
    const QFileInfo entry(all.next());
    const QString relative = QDir(root).relativeFilePath(entry.filePath());
    if (entry.fileName().startsWith(QStringLiteral(".snapwick-")))
      left << relative;
    else if (emptyFolders && entry.isDir() && !entry.isSymLink() &&
             QDir(entry.filePath()).isEmpty(kEverything))
      left << relative + u'/';
  }
  left.sort();
  return left;
}
