#include "FolderHandle.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// The folder's identity is taken once: it is what every later look at a
// path is compared with.
struct FolderHandle::Held {
  Held(int descriptor, FolderItem path, const struct stat& facts)
      : fd(descriptor), item(std::move(path)), device(facts.st_dev), inode(facts.st_ino) {}
  ~Held() { ::close(fd); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  bool Is(const struct stat& facts) const { return facts.st_dev == device && facts.st_ino == inode; }
  int fd;
  FolderItem item;
  dev_t device;
  ino_t inode;
};

namespace {

constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A folder that keeps filling while it is removed (a writer still at work) is
// emptied again, a few times at most.
constexpr int kRemoveTries = 8;

// One part of a path: never empty, ".", ".." or holding "/".
bool IsName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The names in the folder `fd` (its own descriptor stays open and unmoved).
bool ReadNames(int fd, QList<QByteArray>& names) {
  const int copy = ::openat(fd, ".", kFolderFlags);
  if (copy < 0) return false;
  DIR* folder = ::fdopendir(copy);
  if (!folder) {
    ::close(copy);
    return false;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names << name;
  }
  const int error = errno;
  ::closedir(folder);
  errno = error;
  return error == 0;
}

bool RemoveFolder(int parent, const char* name);

// Empties the folder `fd`, deepest first, and closes it; false when something
// stays. The listing is read through `fd` itself and each folder inside is
// emptied through a descriptor of its own (so a link put in its place
// meanwhile is never followed): one descriptor per level, so that a process
// at its limit of open files still removes what it made.
bool RemoveContents(int fd) {
  DIR* folder = ::fdopendir(fd);
  if (!folder) {
    ::close(fd);
    return false;
  }
  QList<QByteArray> names;
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names << name;
  }
  bool removed = errno == 0;
  const int at = ::dirfd(folder);
  for (const QByteArray& name : names) {
    if (::unlinkat(at, name.constData(), 0) == 0 || errno == ENOENT) continue;
    removed = RemoveFolder(at, name.constData()) && removed;
  }
  ::closedir(folder);
  return removed;
}

// The folder `name` in `parent`, with what it holds. An empty one needs no
// descriptor of its own.
bool RemoveFolder(int parent, const char* name) {
  if (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
  if (errno != ENOTEMPTY && errno != EEXIST) return false;
  const int folder = ::openat(parent, name, kFolderFlags);
  if (folder < 0) return errno == ENOENT;
  RemoveContents(folder);
  return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

} // namespace

FolderHandle FolderHandle::Adopt(int fd, const FolderItem& item) {
  if (fd < 0) return {};
  struct stat facts {};
  if (::fstat(fd, &facts) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return {};
  }
  return FolderHandle(std::make_shared<const Held>(fd, item, facts));
}

FolderHandle FolderHandle::Open(const FolderItem& folder) {
  if (folder.IsNil()) {
    errno = EINVAL;
    return {};
  }
  const int fd =
      ::open(QFile::encodeName(folder.NativePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return Adopt(fd, folder);
}

int FolderHandle::Descriptor() const {
  return _held ? _held->fd : -1;
}

FolderItem FolderHandle::Item() const {
  return _held ? _held->item : FolderItem();
}

FolderItem FolderHandle::ItemOf(const QString& name) const {
  if (!_held || !IsName(name)) return {};
  return _held->item.Child(name);
}

FolderHandle FolderHandle::OpenFolder(const QString& name) const {
  if (!_held || !IsName(name)) {
    errno = EINVAL;
    return {};
  }
  return Adopt(::openat(_held->fd, QFile::encodeName(name).constData(), kFolderFlags), ItemOf(name));
}

FolderHandle FolderHandle::OpenParent() const {
  if (!_held) {
    errno = EINVAL;
    return {};
  }
  return Adopt(::openat(_held->fd, "..", kFolderFlags), _held->item.Parent());
}

FolderHandle FolderHandle::Make(const QString& name, Access access, bool mayExist, bool followLink) const {
  if (!_held || !IsName(name)) {
    errno = EINVAL;
    return {};
  }
  const QByteArray native = QFile::encodeName(name);
  const mode_t mode = access == Access::Private ? kPrivateFolder : 0777;
  const bool made = ::mkdirat(_held->fd, native.constData(), mode) == 0;
  if (!made && (!mayExist || errno != EEXIST)) return {};
  const int flags = followLink ? kFolderFlags & ~O_NOFOLLOW : kFolderFlags;
  FolderHandle folder = Adopt(::openat(_held->fd, native.constData(), flags), ItemOf(name));
  // A folder made that cannot be opened (no descriptor left) would stay
  // behind empty, where nobody knows it was made: it goes again.
  if (!folder && made) {
    const int error = errno;
    ::unlinkat(_held->fd, native.constData(), AT_REMOVEDIR);
    errno = error;
  }
  if (folder && access == Access::Private) MakePrivate(folder.Descriptor());
  return folder;
}

FolderHandle FolderHandle::MakePrivateFolder(const FolderItem& folder) {
  const FolderItem parent = folder.IsNil() ? FolderItem() : folder.Parent();
  if (parent.IsNil()) {
    errno = EINVAL;
    return {};
  }
  parent.CreateAsFolderPath();
  return Open(parent).Make(folder.Name(), Access::Private, true, true);
}

FolderHandle FolderHandle::MakeFolder(const QString& name, Access access) const {
  return Make(name, access, true);
}

FolderHandle FolderHandle::MakeNewFolder(const QString& name, Access access) const {
  return Make(name, access, false);
}

bool FolderHandle::StillAt(const FolderItem& path) const {
  struct stat there {};
  return _held && !path.IsNil() && ::stat(QFile::encodeName(path.NativePath()).constData(), &there) == 0 &&
         _held->Is(there);
}

bool FolderHandle::Removed() const {
  struct stat facts {};
  return _held && ::fstat(_held->fd, &facts) == 0 && facts.st_nlink == 0;
}

bool FolderHandle::StillHolds(const QString& name, const FolderHandle& child) const {
  struct stat there {};
  return _held && child && IsName(name) &&
         ::fstatat(_held->fd, QFile::encodeName(name).constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         child._held->Is(there);
}

int FolderHandle::OpenFile(const QString& name, int flags, Access access) const {
  if (!_held || !IsName(name)) {
    errno = EINVAL;
    return -1;
  }
  const mode_t mode = access == Access::Private ? kPrivateFile : 0666;
  const int fd = ::openat(_held->fd, QFile::encodeName(name).constData(),
                          flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
  if (fd >= 0 && access == Access::Private) MakePrivate(fd);
  return fd;
}

int FolderHandle::OpenUnnamedFile(Access access) const {
  if (!_held) {
    errno = EBADF;
    return -1;
  }
  const mode_t mode = access == Access::Private ? kPrivateFile : 0666;
  const int fd = ::openat(_held->fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd >= 0 && access == Access::Private) MakePrivate(fd);
  return fd;
}

bool FolderHandle::MakePrivate(int fd) {
  struct stat facts {};
  if (::fstat(fd, &facts) != 0) return false;
  const mode_t wanted = S_ISDIR(facts.st_mode) ? kPrivateFolder : kPrivateFile;
  if ((facts.st_mode & 07777) == wanted) return true;
  return ::fchmod(fd, wanted) == 0;
}

bool FolderHandle::MakePrivate(const QString& name) const {
  // Not blocking on a pipe that stands under the name.
  const int fd = OpenFile(name, O_RDONLY | O_NONBLOCK, Access::Shared);
  if (fd < 0) return false;
  const bool made = MakePrivate(fd);
  ::close(fd);
  return made;
}

bool FolderHandle::Remove(const QString& name) const {
  if (!_held || !IsName(name)) {
    errno = EINVAL;
    return false;
  }
  return ::unlinkat(_held->fd, QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT;
}

bool FolderHandle::RemoveAll(const QString& name) const {
  if (!_held || !IsName(name)) {
    errno = EINVAL;
    return false;
  }
  const QByteArray native = QFile::encodeName(name);
  for (int attempt = 0; attempt < kRemoveTries; ++attempt) {
    if (::unlinkat(_held->fd, native.constData(), 0) == 0 || errno == ENOENT) return true;
    if (RemoveFolder(_held->fd, native.constData())) return true;
    if (errno != ENOTEMPTY && errno != EEXIST) return false;
  }
  return false;
}

QStringList FolderHandle::Children() const {
  QStringList children;
  QList<QByteArray> names;
  if (!_held || !ReadNames(_held->fd, names)) return children;
  for (const QByteArray& name : names)
    children << QFile::decodeName(name);
  std::sort(children.begin(), children.end());
  return children;
}

std::int64_t FolderHandle::AvailableBytes() const {
  struct statvfs fs {};
  if (!_held || ::fstatvfs(_held->fd, &fs) != 0) return -1;
  return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}
