#include "AtomicFile.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

class Descriptor {
public:
  explicit Descriptor(int fd) : _fd(fd) {}
  ~Descriptor() {
    if (_fd >= 0) ::close(_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return _fd; }
  // Closes now; false (errno set) when the file system reports a late failure.
  bool Close() {
    const int fd = _fd;
    _fd = -1;
    return ::close(fd) == 0;
  }

private:
  int _fd;
};

} // namespace

AtomicFile::AtomicFile(QString folder, QString name) : _folder(std::move(folder)), _name(std::move(name)) {}

AtomicFile::~AtomicFile() {
  if (!_temporary.isEmpty()) ::unlink(_temporary.constData());
}

QString AtomicFile::Path() const {
  return _folder + QLatin1Char('/') + _name;
}

bool AtomicFile::Fail(int error) {
  _error = error;
  return false;
}

bool AtomicFile::Write(const std::uint8_t* data, std::size_t size, const std::function<bool()>& keepGoing) {
  const QByteArray temporary = QFile::encodeName(_folder) + '/' + TemporaryName();
  _step = "create";
  Descriptor fd(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.Get() < 0) return Fail(errno);
  _temporary = temporary;
  if (!WriteAll(fd.Get(), data, size, keepGoing)) return false;
  _step = "check the size of";
  struct stat facts {};
  if (::fstat(fd.Get(), &facts) != 0) return Fail(errno);
  if (facts.st_size != static_cast<off_t>(size)) {
    _detail = QStringLiteral("expected %1 bytes, found %2").arg(size).arg(facts.st_size);
    return Fail(EIO);
  }
  _step = "close";
  return fd.Close() || Fail(errno);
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

bool AtomicFile::Commit() {
  _step = "rename";
  const QByteArray target = QFile::encodeName(Path());
  if (_temporary.isEmpty() || ::rename(_temporary.constData(), target.constData()) != 0)
    return Fail(_temporary.isEmpty() ? ENOENT : errno);
  _temporary.clear();
  return true;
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

bool AtomicFile::SyncFolder(const QString& folder, int& error) {
  Descriptor fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0 || ::syncfs(fd.Get()) != 0) {
    error = errno;
    return false;
  }
  return true;
}
