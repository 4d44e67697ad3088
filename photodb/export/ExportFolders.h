#pragma once
// The folder of one export and the album folders in it, each held open from
// the moment it is made. An album's folder is made when the first photo is put
// into it, never before: a photo that is dropped or fails never leaves a
// folder behind, and one whose file is taken out again leaves an empty folder
// only until the export ends (RemoveEmptyAlbums). Before a photo goes in, the
// export folder must still stand where it was made and the album folder in
// it; a folder that was moved, removed or replaced (by a link to another
// place, say) takes no photo more. Workers share it.

#include <FolderHandle.h>
#include <QHash>
#include <QSet>
#include <QString>
#include <mutex>

class ExportFolders {
public:
  explicit ExportFolders(FolderHandle destination);

  const FolderHandle& Destination() const { return _destination; }

  // The album folder `name`, made when missing. Invalid with errno set when
  // it cannot be made, and with ENOENT when the export folder or this album's
  // folder is no longer where it was made.
  FolderHandle Album(const QString& name);
  // The album folder `name` as it was made; invalid when it was not.
  FolderHandle Made(const QString& name) const;
  // True while the export folder stands where it was made and every album
  // folder made stands in it.
  bool InPlace() const;
  // Why Album(`name`) failed with `error`, for the log.
  QString WhyNoAlbum(const QString& name, int error) const;
  // Removes the album folders this export made that hold nothing (nothing of
  // anybody else either); only once no photo is under way. How many it removed.
  int RemoveEmptyAlbums();

private:
  bool InPlace(const QString& name, const FolderHandle& album) const;

  FolderHandle _destination;
  mutable std::mutex _lock;
  QHash<QString, FolderHandle> _albums;
  QSet<QString> _madeHere; // of those, the ones that were not there before
};
