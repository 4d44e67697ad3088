#pragma once
// The folder of one export and the album folders in it. An album's folder is
// made when the first photo is put into it, never before: a photo that is
// dropped or fails never leaves a folder behind, and one whose file is taken
// out again leaves an empty folder only until the export ends
// (RemoveEmptyAlbumFolders). Before a photo goes in, the export folder must
// still stand where it was made and the album folder in it; a folder that was
// moved, removed or replaced (by a link to another place, say) takes no photo
// more. Workers share it.
//
// The export folder is held open for the whole export; of the album folders
// only the few used last are, however many albums there are: each is known by
// what it is (its device and inode, taken as it was made), and one opened
// again is used only when it is still that very folder.
//
// Each album asks for its folder by its cleaned title, and gets the folder the
// disk holds under that name: a disk that takes two titles as one name (a
// FAT or exFAT disk compares letters without case, a case-folding folder
// Unicode forms too) gives both albums the folder made first, known by what
// the disk holds, never by the spelling; a disk that refuses a name (the
// characters FAT and exFAT disks do not take, whatever error it answers)
// gets the name in the form every system opens
// (Path::CleanStringForStrictDisks), and so does every name on a disk made to
// be carried between systems, from the start: its file system type tells,
// whether the kernel or a FUSE driver serves it. Where the type does not
// tell, the first name the disk refuses does: every name after it is made in
// that form too.

#include "PlacedFiles.h"

#include <FolderHandle.h>
#include <QHash>
#include <QSet>
#include <QString>
#include <atomic>
#include <deque>
#include <optional>
#include <mutex>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

class ExportFolders {
public:
  explicit ExportFolders(FolderHandle destination);

  // Where a photo of an album goes: its album folder and that folder's name on the disk.
  struct AlbumPlace {
    FolderHandle Folder; // invalid when it could not be made: Error says why
    QString Name;        // on the disk (or the last name tried)
    int Error = 0;
    // The disk refused the name asked for: Name is the one it took, or also
    // refused (Error set).
    bool NameRefused = false;
    // The name asked for was changed to the strict form (Name) before the
    // disk was asked; NameRefused then tells that the disk refused that one.
    bool NameChanged = false;
    // The disk's answer to the name asked for, where it refused that and was asked Name.
    int RefusedError = 0;
  };

  const FolderHandle& Destination() const { return _destination; }
  // The files put in the album folders.
  PlacedFiles& Files() { return _files; }

  // The album folder asked for as `asked`, for a photo that goes into it,
  // made when missing. Error ENOENT when the export folder or this album's
  // folder is no longer where it was made.
  AlbumPlace MakeAlbumFolder(const QString& asked);
  // The album folder named `name` on the disk, as it was made; invalid when
  // it was not made, or is no longer in its place.
  FolderHandle AlbumFolder(const QString& name) const;
  // Closes the album folders held open between photos; they are opened again
  // when used.
  void LetGoOfOpenFolders();
  // From now on, half as many album folders are held open (one at least): the
  // process has no descriptor to spare.
  void KeepFewerOpen();
  // True while the export folder stands where it was made and every album
  // folder made stands in it.
  bool InPlace() const;
  // The name on the disk of the album folder made that the disk holds under
  // the name `asked` (one it takes as the same), or nothing: where the
  // photos asked into `asked` would have gone, though none of them was written.
  QString TakesAs(const QString& asked) const;
  // Why MakeAlbumFolder(`asked`) failed as `place` tells, for the log.
  QString WhyNoAlbumFolder(const QString& asked, const AlbumPlace& place) const;
  // True when the disk refuses a name: `error` came from making it in the
  // export folder, or from linking it into the album folder `album`, and the
  // disk takes other names (DiskError::RefusesName). From then on, names are
  // made in the strict form.
  bool RefusesName(int error, const AlbumPlace* album = nullptr);
  // Removes the album folders this export made that hold nothing (nothing of
  // anybody else either); only once no photo is under way. The folders named
  // in `holdingPhotos` are not asked at all: a disk that holds the removal of
  // a full folder has nothing to hold. How many it removed.
  int RemoveEmptyAlbumFolders(const QSet<QString>& holdingPhotos);
  // The same for the album folder named `name` on the disk: true when it went.
  bool RemoveEmptyAlbumFolder(const QString& name);
  // Removes the export folder when it holds nothing, as long as it still
  // stands where it was made; the folder that listed it, to be flushed, or an
  // invalid handle when it stays.
  FolderHandle RemoveExportFolderIfEmpty();

private:
  struct Made {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool New = false; // made by this export, not found there
  };
  // A name an album asked for: the folder's name on the disk.
  struct Asked {
    QString Name;
    bool Refused = false;
    bool Changed = false;
  };
  bool StillStands(const QString& name, const Made& made) const;
  FolderHandle OpenMade(const QString& name, const Made& made) const;
  FolderHandle Kept(const QString& name) const;
  AlbumPlace Place(const QString& asked);
  AlbumPlace MakeOrFind(const QString& name);
  AlbumPlace MadeAs(FolderHandle& found) const;
  bool HeldAs(const QString& name, const Made& made, const struct stat& there, int at,
              const QByteArray& under) const;
  bool StrictNames();
  bool RemoveIfEmpty(QHash<QString, Made>::iterator& it);
  void KeepOpen(const QString& name, const FolderHandle& folder) const;

  FolderHandle _destination;
  PlacedFiles _files;
  mutable std::mutex _lock;
  QHash<QString, Made> _made;   // by the name on the disk
  QHash<QString, Asked> _asked; // by the name asked for
  // The album folders used last, open; the first is the latest.
  mutable std::deque<std::pair<QString, FolderHandle>> _open;
  std::size_t _keptOpen;
  // Names in the strict form: from the start on a disk carried between
  // systems (learnt from the disk with the first album folder, by a worker,
  // never by the thread that made this: -1 until then), else from the first
  // name the disk refused.
  std::atomic<int> _strictNames{-1};
};
