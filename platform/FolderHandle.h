#pragma once
// A folder held open from the moment it was made or found. What is made
// through the handle lands in this very folder, whatever is renamed, removed or
// put in its place under its path meanwhile, and nothing made, opened or
// removed through it follows a symbolic link. Copies share one descriptor,
// closed with the last of them.
//
// Failures answer an invalid handle, false or -1 with errno set, as the system
// calls underneath do; none raises.

#include "FolderItem.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// Who may read what the program makes.
enum class Access {
  Shared,  // whoever the user's umask lets read any new file
  Private, // the user alone: files 0600, folders 0700, whatever the umask
};

class FolderHandle {
public:
  FolderHandle() = default;

  // The existing folder at `folder`. Links on the way are followed: the user's
  // own folders (Pictures, the desktop, the data folder) may be links.
  static FolderHandle Open(const FolderItem& folder);
  // The program's own folder at `folder` (the data folder, the settings
  // folder): made 0700 when missing, and tightened to 0700 when it was there,
  // whatever the umask. The folders above it are the user's: made when
  // missing as the umask says, never changed. A link at `folder` is followed,
  // as Open does, and what it leads to is tightened.
  static FolderHandle MakePrivateFolder(const FolderItem& folder);

  bool IsValid() const { return _held != nullptr; }
  explicit operator bool() const { return IsValid(); }
  int Descriptor() const;
  // The path it was opened under, for messages and for the callers that need
  // a path; where the folder is now only the descriptor knows.
  FolderItem Item() const;
  FolderItem ItemOf(const QString& name) const;

  // The child folder `name`, made when missing. A private folder is made 0700,
  // and one that was there is tightened to 0700. A link standing under the
  // name is refused, never followed.
  FolderHandle MakeFolder(const QString& name, Access access) const;
  // The existing child folder `name`; a link is refused.
  FolderHandle OpenFolder(const QString& name) const;
  // Makes the child folder `name`; one that is there already is refused (EEXIST).
  FolderHandle MakeNewFolder(const QString& name, Access access) const;
  // The folder that holds this one now: the one whose entry names it.
  FolderHandle OpenParent() const;

  // True while `path` still leads to this folder: nothing renamed, removed or
  // put in its place (a link to another folder included).
  bool StillAt(const FolderItem& path) const;
  // True once the folder was removed (what it held included).
  bool Removed() const;
  // True while the child `name` is the folder `child` itself.
  bool StillHolds(const QString& name, const FolderHandle& child) const;

  // Opens the child file `name` with `flags` (O_CREAT and the like) and never
  // through a link; a private file is made 0600, and one that was there is
  // tightened to 0600. The descriptor, or -1.
  int OpenFile(const QString& name, int flags, Access access) const;
  // A file without a name in this folder, open for reading and writing; it
  // vanishes when closed unless it is linked in (O_TMPFILE). -1 where the file
  // system has no such files.
  int OpenUnnamedFile(Access access) const;
  // Tightens what the descriptor `fd` names to 0600 (a file) or 0700 (a folder)
  // when it allows more; true when it is private now.
  static bool MakePrivate(int fd);
  // The same for the child `name`, never through a link; false also when
  // nothing stands there.
  bool MakePrivate(const QString& name) const;

  // Removes the child `name`, a file or a link (never what it points to);
  // true also when nothing stood there.
  bool Remove(const QString& name) const;
  // Removes the child `name` with everything in it, deepest first, never
  // following a link; true when it is gone.
  bool RemoveAll(const QString& name) const;
  // The names of the children, sorted.
  QStringList Children() const;

  // Free bytes for an unprivileged program on its file system; -1 when unknown.
  std::int64_t AvailableBytes() const;

private:
  struct Held;
  explicit FolderHandle(std::shared_ptr<const Held> held) : _held(std::move(held)) {}
  static FolderHandle Adopt(int fd, const FolderItem& item);
  FolderHandle Make(const QString& name, Access access, bool mayExist, bool followLink = false) const;

  std::shared_ptr<const Held> _held;
};
