/*
 * Holds a read-only descriptor of a regular file together with the size measured when it was
 * opened. ReadInto loops on pread, so reads at any offset need no file position, and Read clamps
 * each request to that size. TakeSnapshot copies only the data extents into fresh anonymous pages,
 * leaving holes as zeros, and GiveBack lets a consumer release pages it has finished with.
 * Failures throw IOException carrying the errno.
 */
#include "ReadOnlyFile.h"

#include "DataExtents.h"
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

std::shared_ptr<const ReadOnlyFile> ReadOnlyFile::Open(const FolderItem& file) {
  const QByteArray path = QFile::encodeName(file.NativePath());
  // O_NONBLOCK keeps the open from waiting on a FIFO or device; the S_ISREG check below then
  // refuses anything that is not a regular file.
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
  // A negative st_size becomes 0; the object now owns fd and closes it in its destructor.
  return std::shared_ptr<const ReadOnlyFile>(new ReadOnlyFile(file, fd, std::max<off_t>(st.st_size, 0)));
}

std::shared_ptr<const ReadOnlyFile> ReadOnlyFile::Adopt(FolderItem file, int descriptor, std::int64_t size) {
  return std::shared_ptr<const ReadOnlyFile>(
      new ReadOnlyFile(std::move(file), descriptor, std::max<std::int64_t>(size, 0)));
}

ReadOnlyFile::ReadOnlyFile(FolderItem file, int descriptor, std::int64_t size)
    : _file(std::move(file)), _descriptor(descriptor), _size(size) {}

ReadOnlyFile::~ReadOnlyFile() {
  ::close(_descriptor);
}

std::int64_t ReadOnlyFile::ReadInto(char* out, std::int64_t offset, std::int64_t count) const {
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t got =
        ::pread(_descriptor, out + done, static_cast<std::size_t>(count - done), offset + done);
    // EINTR retries the same step; any other error throws rather than returning a short count.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw Failure(_file, "read", errno);
    if (got == 0) break; // shortened since it was opened
    done += got;
  }
  return done;
}

QByteArray ReadOnlyFile::Read(std::int64_t offset, std::int64_t count) const {
  QByteArray bytes;
  Read(offset, count, bytes);
  return bytes;
}

void ReadOnlyFile::Read(std::int64_t offset, std::int64_t count, QByteArray& into) const {
  // With _size 100, Read(90, 50) reads 10 bytes from offset 90, and Read(150, 5) clamps to offset
  // 100 and count 0, giving an empty array.
  offset = std::clamp<std::int64_t>(offset, 0, _size);
  count = std::clamp<std::int64_t>(count, 0, _size - offset);
  into.resize(static_cast<qsizetype>(count));
  into.truncate(static_cast<qsizetype>(ReadInto(into.data(), offset, count)));
}

std::unique_ptr<ReadOnlyFile::Snapshot> ReadOnlyFile::TakeSnapshot(std::int64_t count) const {
  count = std::clamp<std::int64_t>(count, 0, _size);
  std::unique_ptr<Snapshot> snapshot(new Snapshot(count));
  // Only the extents reported as holding data are read; everything else stays zero pages that use
  // no memory.
  const std::vector<DataExtent> extents = DataExtentsOf(_descriptor, count);
  // A file without holes fills its pages whole: in large pages it costs a
  // fraction of the page faults. Holes stay untouched small pages.
  if (extents.size() == 1 && extents.front().Offset == 0 && extents.front().Length == count)
    snapshot->PreferLargePages();
  for (const DataExtent& e : extents) {
    const std::int64_t got = ReadInto(snapshot->_data + e.Offset, e.Offset, e.Length);
    // A short extent means the file shrank; the snapshot's size ends at the last byte read, and
    // later extents are skipped.
    if (got < e.Length) {
      snapshot->_size = e.Offset + got; // shortened since it was opened
      break;
    }
  }
  return snapshot;
}

// Fresh anonymous pages: zeros that take memory only once written.
ReadOnlyFile::Snapshot::Snapshot(std::int64_t size) : _mapped(size), _size(size) {
  if (size == 0) return;
  void* data = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (data == MAP_FAILED)
    throw IOException(QStringLiteral("Cannot make room for %1 bytes: %2")
                          .arg(size)
                          .arg(QString::fromLocal8Bit(std::strerror(errno))),
                      errno);
  _data = static_cast<char*>(data);
}

void ReadOnlyFile::Snapshot::PreferLargePages() {
  // Only a preference: where the kernel keeps no large pages, it is ignored.
  if (_data) _largePages = ::madvise(_data, static_cast<std::size_t>(_mapped), MADV_HUGEPAGE) == 0;
}

void ReadOnlyFile::Snapshot::GiveBack(std::int64_t count) {
  static const auto kPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Large pages go back whole: one given back in part is split first, which
  // costs more than the part is worth.
  const std::uintptr_t unit = _largePages ? std::uintptr_t{2} << 20 : kPage;
  const auto start = reinterpret_cast<std::uintptr_t>(_data);
  const std::uintptr_t end =
      (start + static_cast<std::uintptr_t>(std::clamp<std::int64_t>(count, 0, _mapped))) / unit * unit;
  const std::int64_t whole = end > start ? static_cast<std::int64_t>(end - start) : 0;
  if (!_data || whole <= _given) return;
  ::madvise(_data + _given, static_cast<std::size_t>(whole - _given), MADV_DONTNEED);
  _given = whole;
}

ReadOnlyFile::Snapshot::~Snapshot() {
  if (_data) ::munmap(_data, static_cast<std::size_t>(_mapped));
}

QByteArray ReadOnlyFile::Snapshot::Bytes() const {
  // No copy is made: the array is valid only while the Snapshot lives, and pages already given
  // back read as zeros through it.
  return QByteArray::fromRawData(_data, static_cast<qsizetype>(_size));
}
