/*
 * Tells each album's line and folder once, tracks the run's current folder, and keeps the first
 * disk name learnt for each folder asked for.
 */
#include "AlbumsTold.h"

bool AlbumsTold::Tell(std::size_t album, const QString& folder, QString& left) {
  if (_told[album]) return false;
  _told[album] = true;
  // Same folder as before: nothing is left.
  left = folder != _current ? _current : QString();
  _current = folder;
  return true;
}

bool AlbumsTold::Learn(const QString& asked, const QString& onDisk) {
  if (_onDisk.contains(asked)) return false;
  _onDisk.insert(asked, onDisk);
  return true;
}

bool AlbumsTold::TellFolder(std::size_t album, bool renamed) {
  if (_folderTold[album]) return false;
  _folderTold[album] = true;
  _renamed += renamed;
  return true;
}
