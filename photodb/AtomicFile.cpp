#include "AtomicFile.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Chunks between the checks of keepGoing: a stopped export leaves a large file
// within a few milliseconds.
constexpr std::size_t kChunk = 1 << 20;

// Short names: a long album title already fills most of what a name may hold.
QByteArray TemporaryName() {
  static const pid_t process = ::getpid();
  static std::atomic<std::uint64_t> counter{0};
  return QStringLiteral(".snapwick-%1-%2.part").arg(process).arg(counter++).toUtf8();
}

// A file opened with no name vanishes by itself when it is closed unlinked, even
// when the program dies, and it costs the folder one change instead of two
// (create and rename): where all the workers write into one album folder,
// that folder's lock is what they wait for. It is linked in through /proc.
bool UnnamedFilesLinkable() {
  static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
  return linkable;
}

// What a file system or kernel without unnamed files answers.
bool NoUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

} // namespace

AtomicFile::AtomicFile(QString folder, QString name) : _folder(std::move(folder)), _name(std::move(name)) {}

AtomicFile::~AtomicFile() {
  if (_fd >= 0) ::close(_fd);
  if (!_temporary.isEmpty()) ::unlink(_temporary.constData());
}

QString AtomicFile::Path() const {
  return _folder + QLatin1Char('/') + _name;
}

bool AtomicFile::Fail(int error) {
  _error = error;
  return false;
}

bool AtomicFile::CloseFile() {
  _step = "close";
  const int fd = std::exchange(_fd, -1);
  return ::close(fd) == 0 || Fail(errno);
}

bool AtomicFile::Write(const std::uint8_t* data, std::size_t size, const std::function<bool()>& keepGoing) {
  const QByteArray folder = QFile::encodeName(_folder);
  _step = "create";
  if (UnnamedFilesLinkable()) {
    _fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (_fd < 0 && !NoUnnamedFiles(errno)) return Fail(errno);
  }
  if (_fd < 0) {
    const QByteArray temporary = folder + '/' + TemporaryName();
    _fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (_fd < 0) return Fail(errno);
    _temporary = temporary;
  }
  if (!WriteAll(_fd, data, size, keepGoing)) return false;
  _step = "check the size of";
  struct stat facts {};
  if (::fstat(_fd, &facts) != 0) return Fail(errno);
  if (facts.st_size != static_cast<off_t>(size)) {
    _detail = QStringLiteral("expected %1 bytes, found %2").arg(size).arg(facts.st_size);
    return Fail(EIO);
  }
  if (!StartWriteBack()) return false;
  // An unnamed file stays open until it is linked in.
  return !_temporary.isEmpty() ? CloseFile() : true;
}

bool AtomicFile::WriteAll(int fd, const std::uint8_t* data, std::size_t size,
                          const std::function<bool()>& keepGoing) {
  _step = "write";
  for (std::size_t done = 0; done < size;) {
    if (keepGoing && !keepGoing()) return Fail(ECANCELED);
    const ssize_t written = ::write(fd, data + done, std::min(kChunk, size - done));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return Fail(errno);
    // A write that takes nothing and reports nothing: the disk is full.
    if (written == 0) return Fail(ENOSPC);
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Only starts it: the call returns once the file's pages are on their way.
// A disk that cannot take them (a full one whose space was only promised)
// fails the file here, before it is counted; a file system that cannot start
// a write-back of a range leaves it to the flush.
bool AtomicFile::StartWriteBack() {
  _step = "write";
  if (::sync_file_range(_fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0) return true;
  const int error = errno;
  return (error != ENOSPC && error != EDQUOT && error != EIO) || Fail(error);
}

bool AtomicFile::Commit() {
  const QByteArray target = QFile::encodeName(Path());
  if (_temporary.isEmpty() && _fd >= 0) return LinkUnnamed(target);
  _step = "rename";
  if (_temporary.isEmpty() || ::rename(_temporary.constData(), target.constData()) != 0)
    return Fail(_temporary.isEmpty() ? ENOENT : errno);
  _temporary.clear();
  return true;
}

bool AtomicFile::LinkUnnamed(const QByteArray& target) {
  _step = "link";
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(_fd);
  if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0) {
    if (CloseFile()) return true;
    ::unlink(target.constData());
    return false;
  }
  if (errno != EEXIST) return Fail(errno);
  // A link never replaces a file: one of that name is replaced as rename
  // replaces it, through a temporary name.
  const QByteArray temporary = QFile::encodeName(_folder) + '/' + TemporaryName();
  if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) != 0)
    return Fail(errno);
  _temporary = temporary;
  if (!CloseFile()) return false;
  return Commit();
}

QString AtomicFile::ErrorString() const {
  const QString what = _detail.isEmpty() ? QString::fromLocal8Bit(std::strerror(_error)) : _detail;
  return QStringLiteral("could not %1 %2: %3").arg(QLatin1String(_step), Path(), what);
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
  default:
    return PhotoOutcome::WriteFailed;
  }
}

bool AtomicFile::FlushToDisk(const QString& path, int& error) {
  // Never waits on the open: a named pipe put in the file's place has no writer.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat facts {};
  bool flushed = ::fstat(fd, &facts) == 0;
  if (flushed && S_ISREG(facts.st_mode))
    flushed = ::fdatasync(fd) == 0;
  else if (flushed && S_ISDIR(facts.st_mode))
    flushed = ::fsync(fd) == 0;
  else if (flushed)
    flushed = (errno = EINVAL, false);
  if (!flushed) error = errno;
  ::close(fd);
  return flushed;
}
