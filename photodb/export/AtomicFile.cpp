#include "AtomicFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Chunks between the checks of keepGoing, each a call to the disk of its own:
// a stopped export leaves a large file within a few milliseconds, and a disk
// that writes a megabyte a second answers each within a second.
constexpr std::size_t kChunk = 1 << 20;

QString ErrorText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

AtomicFile::AtomicFile(const FolderHandle& folder, const QString& name, const FolderItem& standsAt,
                       platform::DestinationDisk* disk)
    : _disk(disk), _file(folder, name, Access::Shared),
      _path((standsAt.IsNil() ? folder.ItemOf(name) : standsAt).NativePath()) {}

AtomicFile::~AtomicFile() {
  if (_kept >= 0) ::close(_kept);
}

bool AtomicFile::Fail(int error, const QString& detail) {
  _error = error;
  _detail = detail;
  return false;
}

template <class Step> bool AtomicFile::OnDisk(Step step) {
  if (!_disk) return step();
  const platform::DestinationDisk::OwnCall call(*_disk);
  if (call.Refused())
    return Fail(ECANCELED, QStringLiteral("could not write %1: %2").arg(_path, ErrorText(ECANCELED)));
  return step();
}

bool AtomicFile::Write(const std::uint8_t* data, std::size_t size, const std::function<bool()>& keepGoing) {
  if (!OnDisk([this] { return _file.Create(); }) || !WriteAll(data, size, keepGoing)) return false;
  return OnDisk([this, size] { return CheckSize(size) && StartWriteBack(); });
}

bool AtomicFile::CheckSize(std::size_t size) {
  struct stat facts {};
  if (::fstat(_file.Descriptor(), &facts) != 0)
    return Fail(errno, QStringLiteral("could not check the size of %1: %2").arg(_path, ErrorText(errno)));
  if (facts.st_size != static_cast<off_t>(size))
    return Fail(EIO, QStringLiteral("could not check the size of %1: expected %2 bytes, found %3")
                         .arg(_path)
                         .arg(size)
                         .arg(facts.st_size));
  return true;
}

bool AtomicFile::WriteAll(const std::uint8_t* data, std::size_t size,
                          const std::function<bool()>& keepGoing) {
  for (std::size_t done = 0; done < size;) {
    if (keepGoing && !keepGoing())
      return Fail(ECANCELED, QStringLiteral("could not write %1: %2").arg(_path, ErrorText(ECANCELED)));
    const std::size_t chunk = std::min(kChunk, size - done);
    if (!OnDisk([&] {
          return _file.Write(reinterpret_cast<const char*>(data + done), static_cast<std::int64_t>(chunk));
        }))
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

// The descriptor kept is taken first: a file that cannot be flushed is not put in place.
bool AtomicFile::CommitInto(const FolderHandle& album) {
  return CommitInto(album, _file.Name());
}

bool AtomicFile::CommitInto(const FolderHandle& album, const QString& name) {
  _path = album.ItemOf(name).NativePath();
  _kept = ::fcntl(_file.Descriptor(), F_DUPFD_CLOEXEC, 0);
  if (_kept < 0)
    return Fail(errno,
                QStringLiteral("could not keep %1 open for its flush: %2").arg(_path, ErrorText(errno)));
  if (_file.CommitInto(album, name)) return true;
  ::close(std::exchange(_kept, -1));
  return false;
}

WrittenFile AtomicFile::TakeWritten(const FolderHandle& album, const QString& albumName,
                                    std::uint64_t sequence) {
  return {std::exchange(_kept, -1), album, albumName, _file.Name(), sequence};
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
  case EMFILE:
  case ENFILE:
    return PhotoOutcome::TooManyFiles;
  default:
    return PhotoOutcome::WriteFailed;
  }
}

// What the descriptor is, asked only once its flush failed: the same file as before.
bool AtomicFile::FlushToDisk(const WrittenFile& file, int& error, int& removeError) {
  if (::fdatasync(file.Descriptor()) == 0) return true;
  error = errno;
  struct stat facts {};
  removeError =
      ::fstat(file.Descriptor(), &facts) == 0 ? RemoveIfStillThere(file.Folder(), file.Name(), facts) : errno;
  return false;
}

// Only the very file that was flushed: whatever was put under its name since
// stays. The errno of a removal that failed, else 0.
int AtomicFile::RemoveIfStillThere(const FolderHandle& folder, const QString& name,
                                   const struct stat& flushed) {
  const QByteArray local = QFile::encodeName(name);
  struct stat now {};
  if (::fstatat(folder.Descriptor(), local.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      now.st_dev != flushed.st_dev || now.st_ino != flushed.st_ino)
    return 0;
  return ::unlinkat(folder.Descriptor(), local.constData(), 0) == 0 ? 0 : errno;
}

bool AtomicFile::FlushToDisk(const FolderHandle& folder, int& error) {
  if (::fsync(folder.Descriptor()) == 0) return true;
  error = errno;
  return false;
}
