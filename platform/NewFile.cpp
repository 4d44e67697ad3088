#include "NewFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// An unnamed file is linked in through /proc.
bool UnnamedFilesLinkable() {
  static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
  return linkable;
}

// What a file system or kernel without unnamed files answers.
bool NoUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// What a file system without a rename that refuses a taken name answers.
bool NoExclusiveRename(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

// The largest number tried beside a taken name.
constexpr int kFreeNames = 10000;

} // namespace

void NewFile::AbandonUnfinished() {
  HiddenName::AbandonAll();
}

bool NewFile::MakeHidden(const std::function<int(const QByteArray& name)>& make, const FolderHandle& in) {
  return _hidden.Make(in, HiddenName::Entry::File, "", ".part", make);
}

NewFile::NewFile(FolderHandle folder, QString name, Access access)
    : _folder(std::move(folder)), _name(std::move(name)), _access(access) {}

NewFile::~NewFile() {
  if (_fd >= 0) ::close(_fd);
}

bool NewFile::Fail(int error, const char* step) {
  _error = error;
  _step = step;
  return false;
}

bool NewFile::Create() {
  if (!_folder) return Fail(EBADF, "create");
  if (HiddenName::Abandoned()) return Fail(ECANCELED, "create");
  if (UnnamedFilesLinkable()) {
    _fd = _folder.OpenUnnamedFile(_access);
    if (_fd < 0 && !NoUnnamedFiles(errno)) return FailToCreate(errno);
  }
  if (_fd >= 0) return true;
  const auto open = [this](const QByteArray& name) {
    return _fd = _folder.OpenFile(QFile::decodeName(name), O_RDWR | O_CREAT | O_EXCL, _access);
  };
  if (!MakeHidden(open, _folder)) return errno == ECANCELED ? Fail(ECANCELED, "create") : FailToCreate(errno);
  return true;
}

// A folder that was removed says so in its own way on some file systems (an
// unnamed file there is "not permitted"): it is told as the missing folder it is.
bool NewFile::FailToCreate(int error) {
  return Fail(_folder.Removed() ? ENOENT : error, "create");
}

bool NewFile::Write(const char* data, std::int64_t size) {
  for (std::int64_t done = 0; done < size;) {
    const ssize_t written = ::write(_fd, data + done, static_cast<std::size_t>(size - done));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return Fail(errno, "write");
    // A write that takes nothing and reports nothing: the disk is full.
    if (written == 0) return Fail(ENOSPC, "write");
    done += written;
  }
  return true;
}

bool NewFile::Flush() {
  return ::fdatasync(_fd) == 0 || Fail(errno, "flush");
}

bool NewFile::Close() {
  const int fd = std::exchange(_fd, -1);
  return ::close(fd) == 0 || Fail(errno, "close");
}

bool NewFile::Commit() {
  return CommitInto(_folder);
}

bool NewFile::CommitInto(const FolderHandle& folder) {
  return CommitInto(folder, _name);
}

bool NewFile::CommitInto(const FolderHandle& folder, const QString& name) {
  return Place(folder, name, true);
}

bool NewFile::CommitUnderFreeName() {
  for (int n = 1; n <= kFreeNames; ++n) {
    if (Place(_folder, FreeName(n), false)) return true;
    if (_error != EEXIST) return false;
  }
  return false;
}

QString NewFile::FreeName(int n) const {
  if (n == 1) return _name;
  const QFileInfo name(_name);
  const QString extension = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
  const QString stem = name.suffix().isEmpty() ? _name : name.completeBaseName();
  return stem + QLatin1Char(' ') + QString::number(n) + extension;
}

bool NewFile::Place(const FolderHandle& into, const QString& name, bool replace) {
  if (_fd < 0 && !_hidden.Stands()) return Fail(EBADF, "link");
  if (!into) return Fail(EBADF, "link");
  _placedIn = into;
  const bool placed = !_hidden.Stands() ? PlaceUnnamed(QFile::encodeName(name), replace)
                                        : PlaceNamed(QFile::encodeName(name), replace);
  if (placed) _name = name;
  return placed;
}

bool NewFile::PlaceUnnamed(const QByteArray& name, bool replace) {
  const int folder = _placedIn.Descriptor();
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(_fd);
  if (::linkat(AT_FDCWD, self.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
    if (Close()) return true;
    ::unlinkat(folder, name.constData(), 0);
    return false;
  }
  if (errno != EEXIST || !replace) return Fail(errno, "link");
  // A link never replaces a file: one of that name is replaced as rename
  // replaces it, through a temporary name.
  const auto link = [&](const QByteArray& temporary) {
    return ::linkat(AT_FDCWD, self.constData(), folder, temporary.constData(), AT_SYMLINK_FOLLOW);
  };
  if (!MakeHidden(link, _placedIn)) return Fail(errno, "link");
  return PlaceNamed(name, true);
}

bool NewFile::PlaceNamed(const QByteArray& name, bool replace) {
  const int from = _hidden.Folder().Descriptor();
  const int folder = _placedIn.Descriptor();
  const char* temporary = _hidden.Name().constData();
  if (_fd >= 0 && !Close()) return false;
  if (replace) {
    if (::renameat(from, temporary, folder, name.constData()) != 0) return Fail(errno, "rename");
  } else if (::renameat2(from, temporary, folder, name.constData(), RENAME_NOREPLACE) != 0) {
    if (!NoExclusiveRename(errno)) return Fail(errno, "rename");
    // A new hard link refuses a taken name just the same.
    if (::linkat(from, temporary, folder, name.constData(), 0) == 0) {
      ::unlinkat(from, temporary, 0);
    } else {
      if (errno == EEXIST) return Fail(EEXIST, "rename");
      // Neither (FAT): the name is looked at, then taken.
      struct stat taken {};
      if (::fstatat(folder, name.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
        return Fail(EEXIST, "rename");
      if (::renameat(from, temporary, folder, name.constData()) != 0) return Fail(errno, "rename");
    }
  }
  _hidden.Forget();
  return true;
}

QString NewFile::ErrorString() const {
  return ErrorString(Where() ? Where().ItemOf(_name).NativePath() : _name);
}

QString NewFile::ErrorString(const QString& path) const {
  return QStringLiteral("could not %1 %2: %3")
      .arg(QLatin1String(_step), path, QString::fromLocal8Bit(std::strerror(_error)));
}
