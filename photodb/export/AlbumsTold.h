#pragma once
// What a run has told of its albums: whose line was told, the album folder of
// the album told last (the one the run is in), the name on the disk of each
// album folder asked for (a disk may take a title as another's, or in another
// form), and which albums' folders were told, and how many of them are
// named other than their titles.

#include <QHash>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

class AlbumsTold {
public:
  explicit AlbumsTold(std::size_t albums) : _told(albums, false), _folderTold(albums, false) {}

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
  // True the first time for `album`: its folder is to be told now. Told as
  // `renamed` (named other than its title), it counts among Renamed.
  bool TellFolder(std::size_t album, bool renamed);
  std::int64_t Renamed() const { return _renamed; }

private:
  std::vector<bool> _told; // by album
  QString _current;
  QHash<QString, QString> _onDisk; // by the name asked for
  std::vector<bool> _folderTold;   // by album
  std::int64_t _renamed = 0;
};
