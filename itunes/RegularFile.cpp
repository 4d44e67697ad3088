/*
 * Opens a file by descriptor and keeps it only when fstat shows a regular file, recording its
 * length from that check. Reads use pread at absolute offsets, so they never move a file position.
 * TakeDevice hands the descriptor to a QFile, and after that this object's reads throw.
 */
#include "RegularFile.h"

#include <Exceptions.h>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ErrorText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

RegularFile::RegularFile(const FolderItem& file) : _path(file.NativePath()) {
  const QByteArray name = QFile::encodeName(_path);
  // Non-blocking, so that a FIFO put in place after a check cannot hold the open.
  _fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (_fd < 0) throw IOException(QStringLiteral("Cannot open \"%1\": %2").arg(_path, ErrorText(errno)));
  struct stat info {};
  if (::fstat(_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(_fd);
    _fd = -1;
    throw IOException(QStringLiteral("\"%1\" is not a regular file").arg(_path));
  }
  _length = info.st_size;
}

RegularFile::~RegularFile() {
  if (_fd >= 0) ::close(_fd);
}

bool RegularFile::Is(const FolderItem& file) {
  struct stat info {};
  return ::stat(QFile::encodeName(file.NativePath()).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

std::int64_t RegularFile::ReadAt(std::int64_t position, char* into, std::int64_t count) const {
  if (_fd < 0) throw IOException(QStringLiteral("\"%1\" is closed").arg(_path));
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(_fd, into + done, static_cast<size_t>(count - done), position + done);
    // A read cut short by a signal is retried at the same offset.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const QString reason = ErrorText(errno);
      throw IOException(QStringLiteral("Cannot read \"%1\" at offset %2: %3")
                            .arg(_path, QString::number(position + done), reason));
    }
    // Zero bytes means end of file, so a file that shrank after it was opened returns fewer bytes.
    if (got == 0) break;
    done += got;
  }
  return done;
}

QByteArray RegularFile::ReadAt(std::int64_t position, std::int64_t count) const {
  // Never more than the file holds, whatever the caller asks for.
  const std::int64_t n = std::clamp<std::int64_t>(std::min(count, _length - position), 0, _length);
  QByteArray bytes(static_cast<qsizetype>(n), Qt::Uninitialized);
  bytes.truncate(static_cast<qsizetype>(ReadAt(position, bytes.data(), n)));
  return bytes;
}

std::unique_ptr<QIODevice> RegularFile::TakeDevice() {
  auto device = std::make_unique<QFile>();
  if (!device->open(_fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
    throw IOException(QStringLiteral("Cannot open \"%1\": %2").arg(_path, device->errorString()));
  // The QFile now closes the descriptor; -1 keeps the destructor from closing it again and makes
  // ReadAt throw.
  _fd = -1;
  return device;
}
