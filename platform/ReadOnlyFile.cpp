#include "ReadOnlyFile.h"

#include "Exceptions.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

IOException Failure(const FolderItem& file, const char* what, int error) {
  return IOException(
      QStringLiteral("Cannot %1 \"%2\": %3")
          .arg(QLatin1String(what), file.NativePath(), QString::fromLocal8Bit(std::strerror(error))),
      error);
}

} // namespace

std::shared_ptr<const ReadOnlyFile> ReadOnlyFile::Open(const FolderItem& file) {
  const QByteArray path = QFile::encodeName(file.NativePath());
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw Failure(file, "open", errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw Failure(file, "measure", error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw IOException(QStringLiteral("Cannot read \"%1\": it is not a regular file").arg(file.NativePath()));
  }
  return std::shared_ptr<const ReadOnlyFile>(new ReadOnlyFile(file, fd, std::max<off_t>(st.st_size, 0)));
}

ReadOnlyFile::ReadOnlyFile(FolderItem file, int descriptor, std::int64_t size)
    : _file(std::move(file)), _descriptor(descriptor), _size(size) {}

ReadOnlyFile::~ReadOnlyFile() {
  ::close(_descriptor);
}

QByteArray ReadOnlyFile::Read(std::int64_t offset, std::int64_t count) const {
  offset = std::clamp<std::int64_t>(offset, 0, _size);
  count = std::clamp<std::int64_t>(count, 0, _size - offset);
  QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(_descriptor, bytes.data() + done,
                                static_cast<std::size_t>(bytes.size() - done), offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw Failure(_file, "read", errno);
    if (got == 0) break; // shortened since it was opened
    done += got;
  }
  bytes.truncate(done);
  return bytes;
}
