#include "AtomicFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Chunks between the checks of keepGoing: a stopped export leaves a large file
// within a few milliseconds.
constexpr std::size_t kChunk = 1 << 20;

QString ErrorText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

AtomicFile::AtomicFile(const FolderHandle& folder, const QString& name, const FolderItem& standsAt)
    : _file(folder, name, Access::Shared),
      _path((standsAt.IsNil() ? folder.ItemOf(name) : standsAt).NativePath()) {}

bool AtomicFile::Fail(int error, const QString& detail) {
  _error = error;
  _detail = detail;
  return false;
}

bool AtomicFile::Write(const std::uint8_t* data, std::size_t size, const std::function<bool()>& keepGoing) {
  if (!_file.Create() || !WriteAll(data, size, keepGoing)) return false;
  struct stat facts {};
  if (::fstat(_file.Descriptor(), &facts) != 0)
    return Fail(errno, QStringLiteral("could not check the size of %1: %2").arg(_path, ErrorText(errno)));
  if (facts.st_size != static_cast<off_t>(size))
    return Fail(EIO, QStringLiteral("could not check the size of %1: expected %2 bytes, found %3")
                         .arg(_path)
                         .arg(size)
                         .arg(facts.st_size));
  return StartWriteBack();
}

bool AtomicFile::WriteAll(const std::uint8_t* data, std::size_t size,
                          const std::function<bool()>& keepGoing) {
  for (std::size_t done = 0; done < size;) {
    if (keepGoing && !keepGoing())
      return Fail(ECANCELED, QStringLiteral("could not write %1: %2").arg(_path, ErrorText(ECANCELED)));
    const std::size_t chunk = std::min(kChunk, size - done);
    if (!_file.Write(reinterpret_cast<const char*>(data + done), static_cast<std::int64_t>(chunk)))
      return false;
    done += chunk;
  }
  return true;
}

// Only starts it: the call returns once the file's pages are on their way.
// A disk that cannot take them (a full one whose space was only promised)
// fails the file here, before it is counted; a file system that cannot start
// a write-back of a range leaves it to the flush.
bool AtomicFile::StartWriteBack() {
  if (::sync_file_range(_file.Descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE) == 0) return true;
  const int error = errno;
  if (error != ENOSPC && error != EDQUOT && error != EIO) return true;
  return Fail(error, QStringLiteral("could not write %1: %2").arg(_path, ErrorText(error)));
}

bool AtomicFile::CommitInto(const FolderHandle& album) {
  _path = album.ItemOf(_file.Name()).NativePath();
  return _file.CommitInto(album);
}

QString AtomicFile::ErrorString() const {
  return _detail.isEmpty() ? _file.ErrorString(_path) : _detail;
}

PhotoOutcome AtomicFile::OutcomeOf(int error) {
  switch (error) {
  case ENOSPC:
  case EDQUOT:
    return PhotoOutcome::DiskFull;
  case EROFS:
  case EACCES:
  case EPERM:
    return PhotoOutcome::ReadOnly;
  case ECANCELED:
    return PhotoOutcome::Cancelled;
  // Through a held folder: the folder itself was removed.
  case ENOENT:
    return PhotoOutcome::FolderGone;
  default:
    return PhotoOutcome::WriteFailed;
  }
}

bool AtomicFile::FlushToDisk(const FolderHandle& folder, const QString& name, int& error) {
  // Never waits on the open: a named pipe put in the file's place has no writer.
  const int fd = folder.OpenFile(name, O_RDONLY | O_NONBLOCK, Access::Shared);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat facts {};
  const bool file = ::fstat(fd, &facts) == 0 && (S_ISREG(facts.st_mode) || (errno = EINVAL, false));
  if (!file) {
    error = errno;
    ::close(fd);
    return false;
  }
  const bool flushed = ::fdatasync(fd) == 0;
  if (!flushed) {
    error = errno;
    RemoveIfStillThere(folder, name, facts);
  }
  ::close(fd);
  return flushed;
}

// Only the very file that was flushed: a file written under the same name
// since (a second album of the same title) stays.
void AtomicFile::RemoveIfStillThere(const FolderHandle& folder, const QString& name,
                                    const struct stat& flushed) {
  const QByteArray local = QFile::encodeName(name);
  struct stat now {};
  if (::fstatat(folder.Descriptor(), local.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == flushed.st_dev && now.st_ino == flushed.st_ino)
    ::unlinkat(folder.Descriptor(), local.constData(), 0);
}

bool AtomicFile::FlushToDisk(const FolderHandle& folder, int& error) {
  if (::fsync(folder.Descriptor()) == 0) return true;
  error = errno;
  return false;
}
