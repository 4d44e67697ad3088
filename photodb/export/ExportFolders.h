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
// the disk holds, never by the spelling. A disk that refuses a name, whatever
// error it answers, is asked the next form of it (AlbumNames: the strict
// form, plain letters, a numbered name), each only once it refused the one
// before; a name it refused is remembered and never asked again, nor is an
// album whose every name it refused. A disk made to be carried between
// systems gets the strict form from the start, and one folder for names
// that differ only in letter case, whether or not it compares them so
// itself: its file system type tells, whether the kernel or a FUSE driver
// serves it. Where the type does not tell, the first name the disk refuses
// does: every name after it starts in the strict form too.

#include "PlacedFiles.h"

#include <AlbumNames.h>
#include <FolderHandle.h>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

class ExportFolders {
public:
  explicit ExportFolders(FolderHandle destination);

  // The names the albums of the export ask for, in album order: the numbered
  // names of refused albums are chosen among them, and a disk carried between
  // systems gets the first album's spelling of names that differ in case.
  // Before the first album folder is asked for.
  void Expect(const QStringList& asked);
  // Names the disk refused, in the order asked, each with its answer.
  using Refusals = QList<std::pair<QString, int>>;
  // Where a photo of an album goes: its album folder and that folder's name on the disk.
  struct AlbumPlace {
    FolderHandle Folder; // invalid when it could not be made: Error says why
    QString Name;        // on the disk (or the last name tried)
    int Error = 0;
    // The disk refused the name asked for: Name is the one it took, or also
    // refused (Error set).
    bool NameRefused = false;
    // The name asked for was changed before the disk was asked (to the
    // strict form, or to the spelling of a name other systems take as one).
    bool NameChanged = false;
    Refusals Refused; // the names refused on the way to Name
    // No folder, for the disk refused every name it was asked.
    bool AllRefused() const { return !Folder && !Refused.isEmpty() && Refused.last().first == Name; }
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
  // How the album folder asked for as `asked` was named on the disk (no
  // Folder): Name empty while no photo asked for it.
  AlbumPlace NamedAs(const QString& asked) const;
  // Why the disk took no name for the album folder asked for as `asked`,
  // where it refused every one; empty where it did not (or was not asked yet).
  QString WhyRefused(const QString& asked) const;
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
  // A name an album asked for: the folder's name on the disk, or the last
  // name refused where the disk refused every one (Failed, its answer).
  struct Asked {
    QString Name;
    Refusals Refused;
    bool Changed = false;
    int Failed = 0;
  };
  bool StillStands(const QString& name, const Made& made) const;
  FolderHandle OpenMade(const QString& name, const Made& made) const;
  FolderHandle Kept(const QString& name) const;
  AlbumPlace Place(const QString& asked);
  AlbumPlace MakeOrFind(const QString& name);
  AlbumPlace Placed(const QString& asked, AlbumPlace place, bool changed);
  void Refused(const Refusals& failed, AlbumPlace& place);
  AlbumPlace Recalled(const QString& asked, const Asked& known) const;
  bool Carried();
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
  QHash<QString, int> _refused; // names the disk refused, with its answer
  // On a disk carried between systems: the names made, by their form without case.
  QHash<QString, QString> _madeFolded;
  AlbumNames _names;
  // The album folders used last, open; the first is the latest.
  mutable std::deque<std::pair<QString, FolderHandle>> _open;
  std::size_t _keptOpen;
  // Names in the strict form: from the start on a disk carried between
  // systems (learnt from the disk with the first album folder, by a worker,
  // never by the thread that made this: -1 until then), else from the first
  // name the disk refused.
  std::atomic<int> _strictNames{-1};
  int _carried = -1; // the disk is carried between systems; -1 until learnt
};
