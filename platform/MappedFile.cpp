/*
 * Opens a file read-only, checks that it is a regular file, maps its whole length privately and
 * returns one shared object for all readers. The descriptor is closed before returning. Copy and
 * View both pass through Clamp, so any offset and count they are given stay inside the mapping.
 */
#include "MappedFile.h"

#include "Exceptions.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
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

std::shared_ptr<const MappedFile> MappedFile::Open(const FolderItem& file) {
  const QByteArray path = QFile::encodeName(file.NativePath());
  // O_NONBLOCK keeps the open from waiting on a FIFO or device before the S_ISREG check below
  // refuses it.
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw Failure(file, "open", errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved first because close may overwrite it before the exception is built.
    const int error = errno;
    ::close(fd);
    throw Failure(file, "measure", error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw IOException(QStringLiteral("Cannot map \"%1\": it is not a regular file").arg(file.NativePath()));
  }
  const auto size = static_cast<std::int64_t>(st.st_size);
  void* data = nullptr;
  // mmap refuses a zero length, so an empty file keeps a null pointer and size 0, and every Copy
  // or View of it returns an empty array.
  if (size > 0) {
    data = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      const int error = errno;
      ::close(fd);
      throw Failure(file, "map", error);
    }
  }
  ::close(fd); // the mapping keeps the file
  return std::shared_ptr<const MappedFile>(new MappedFile(file, static_cast<const char*>(data), size));
}

MappedFile::MappedFile(FolderItem file, const char* data, std::int64_t size)
    : _file(std::move(file)), _data(data), _size(size) {}

MappedFile::~MappedFile() {
  if (_data) ::munmap(const_cast<char*>(_data), static_cast<std::size_t>(_size));
}

// With size 100, offset 90 and count 20 give offset 90 and count 10; offset 150 becomes 100 with
// count 0; a negative count becomes 0.
std::int64_t MappedFile::Clamp(std::int64_t offset, std::int64_t& count) const {
  offset = std::clamp<std::int64_t>(offset, 0, _size);
  count = std::clamp<std::int64_t>(count, 0, _size - offset);
  return offset;
}

QByteArray MappedFile::Copy(std::int64_t offset, std::int64_t count) const {
  offset = Clamp(offset, count);
  return count > 0 ? QByteArray(_data + offset, static_cast<qsizetype>(count)) : QByteArray();
}

QByteArray MappedFile::View(std::int64_t offset, std::int64_t count) const {
  offset = Clamp(offset, count);
  return count > 0 ? QByteArray::fromRawData(_data + offset, static_cast<qsizetype>(count)) : QByteArray();
}
