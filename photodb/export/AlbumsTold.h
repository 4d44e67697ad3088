#pragma once
// What a run has told of its albums: whose line was told, the album folder of
// the album told last (the one the run is in), and the name on the disk of
// each album folder asked for (a disk may take a title as another's, or in
// another form).

#include <QHash>
#include <QString>
#include <cstddef>
#include <vector>

class AlbumsTold {
public:
  explicit AlbumsTold(std::size_t albums) : _told(albums, false) {}

  // True the first time for `album`, whose folder is `folder`: its line is to
  // be told now. `left` is then the album folder the run leaves for it (empty
  // for none).
  bool Tell(std::size_t album, const QString& folder, QString& left);
  // The name on the disk of the album folder asked for as `asked`: `asked`
  // itself until the disk named it.
  QString OnDisk(const QString& asked) const { return _onDisk.value(asked, asked); }
  // The disk holds the album folder asked for as `asked` as `onDisk`; true
  // the first time it is learnt.
  bool Learn(const QString& asked, const QString& onDisk);

private:
  std::vector<bool> _told; // by album
  QString _current;
  QHash<QString, QString> _onDisk; // by the name asked for
};
