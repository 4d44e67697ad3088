/*
 * Works on one opened regular device file: copies it to a local file, reads it whole, or hands its
 * descriptor to a ReadOnlyFile. CopyTo learns the file's data extents up to the length asked for
 * and checks free space for their total. It then makes the new file in the held folder and copies
 * each extent in chunks, with copy_file_range until that proves unavailable and with pread and
 * pwrite after. Last, it sets the final length and commits. The object owns the descriptor and
 * closes it when destroyed, unless HandOver has taken it. Failures become IOExceptions that name
 * the path the user knows.
 */
#include "RegularDeviceFile.h"

#include "LocalSpace.h"

#include <Cooperative.h>
#include <DataExtents.h>
#include <ErrorWords.h>
#include <Exceptions.h>
#include <NewFile.h>
#include <ReadOnlyFile.h>
#include <WindowThread.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

IOException RegularDeviceFile::NotRegular(const QString& shownPath, unsigned mode) {
  return IOException(
      QStringLiteral("\"%1\" is %2, not a regular file; only regular files are read from a device.")
          .arg(shownPath, KindOf(mode)));
}

// The file-type bits of `mode` pick the word; any type not listed is "a special file".
QString RegularDeviceFile::KindOf(unsigned mode) {
  switch (mode & S_IFMT) {
  case S_IFREG:
    return QStringLiteral("a regular file");
  case S_IFDIR:
    return QStringLiteral("a folder");
  case S_IFIFO:
    return QStringLiteral("a named pipe");
  case S_IFCHR:
    return QStringLiteral("a character device");
  case S_IFBLK:
    return QStringLiteral("a block device");
  case S_IFSOCK:
    return QStringLiteral("a socket");
  case S_IFLNK:
    return QStringLiteral("a symbolic link");
  default:
    return QStringLiteral("a special file");
  }
}

RegularDeviceFile::RegularDeviceFile(HeldDescriptor file, std::uint64_t size, QString nativePath,
                                     QString shownPath)
    : _nativePath(std::move(nativePath)), _shownPath(std::move(shownPath)), _fd(file.Release()), _size(size) {
}

RegularDeviceFile::~RegularDeviceFile() {
  if (_fd >= 0) ::close(_fd);
}

IOException RegularDeviceFile::Unreadable(const QString& shownPath, int error) {
  return IOException(QStringLiteral("Cannot read \"%1\": %2").arg(shownPath, platform::ErrorWords(error)), error);
}

void RegularDeviceFile::ReadFailure(int error) const {
  throw Unreadable(_shownPath, error);
}

bool RegularDeviceFile::KernelCopy(int out, std::int64_t offset, std::int64_t count, std::int64_t& copied) {
  // Both offsets start at the same place, so each byte lands at its own position and holes stay in
  // place. The kernel moves these variables, not the files' own offsets.
  loff_t in = offset, to = offset;
  const ssize_t got = ::copy_file_range(_fd, &in, out, &to, static_cast<std::size_t>(count), 0);
  // The count can be less than asked for; CopyTo loops on the rest of the extent.
  if (got > 0) {
    copied = got;
    return true;
  }
  // A file system that cannot copy between the two files refuses, or answers 0
  // as if the file had ended: a plain copy serves (and tells a real end), for
  // this chunk and the rest.
  if (got == 0 || errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL ||
      errno == EBADF) {
    // Once switched off, the kernel copy is not tried again for any later copy by this object. The
    // plain copy then reports a real end of file as 0.
    _kernelCopy = false;
    return false;
  }
  // Any other failure comes back as -1 with errno still set. CopyTo sorts it into an interruption,
  // a full disk or a read failure.
  copied = -1;
  return true;
}

void RegularDeviceFile::PlainCopy(int out, std::int64_t offset, std::int64_t count, std::int64_t& copied,
                                  const FolderItem& target) {
  // The caller's chunk can be the whole file (the fail-safe copy): the buffer stays small.
  constexpr std::int64_t kBuffer = 1 << 20;
  // The buffer is kept per thread across chunks and calls, growing to 1 MiB at most.
  static thread_local std::vector<char> buffer;
  count = std::min(count, kBuffer);
  buffer.resize(static_cast<std::size_t>(count));
  const ssize_t got = ::pread(_fd, buffer.data(), static_cast<std::size_t>(count), offset);
  // An end of file (0) or a read failure (-1, errno set) goes back unchanged, with nothing
  // written.
  if (got <= 0) {
    copied = got;
    return;
  }
  for (ssize_t written = 0; written < got;) {
    const ssize_t n =
        ::pwrite(out, buffer.data() + written, static_cast<std::size_t>(got - written), offset + written);
    // An interrupted write is tried again at the same offset.
    if (n < 0 && errno == EINTR) continue;
    // A write that moves no bytes is reported as a full disk.
    if (n <= 0)
      throw IOException(LocalSpace::WriteFailure(target, _shownPath, n < 0 ? errno : ENOSPC), errno);
    written += n;
  }
  // Only the bytes read, 1 MiB at most, are reported, so CopyTo asks again for the rest of its
  // chunk.
  copied = got;
}

void RegularDeviceFile::CopyTo(const FolderHandle& folder, const QString& name, std::uint64_t maxLength,
                               std::int64_t chunk, const Progress& progress) {
  platform::RequireOffWindowThread("RegularDeviceFile::CopyTo");
  // The smaller of the size and `maxLength` is copied, so kWholeFile copies the whole file.
  const auto length = static_cast<std::int64_t>(std::min(_size, maxLength));
  const std::vector<DataExtent> extents = DataExtentsOf(_fd, length);
  std::uint64_t data = 0;
  // Space is needed for the data alone: a 10 MB file whose extents hold 2 MB needs 2 MB free.
  for (const DataExtent& e : extents)
    data += static_cast<std::uint64_t>(e.Length);
  LocalSpace::Require(folder, data, _shownPath);
  NewFile out(folder, name, Access::Private);
  LocalSpace::Create(out, _shownPath);
  const FolderItem target = folder.ItemOf(name);
  const int fd = out.Descriptor();
  for (const DataExtent& e : extents) {
    for (std::int64_t done = 0; done < e.Length;) {
      const std::int64_t want = std::min(chunk, e.Length - done);
      std::int64_t got = 0;
      // When the kernel copy declines, the same piece is copied by the plain copy instead.
      if (!_kernelCopy || !KernelCopy(fd, e.Offset + done, want, got))
        PlainCopy(fd, e.Offset + done, want, got, target);
      // An interruption retries the same piece, with `done` unchanged.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == ENOSPC || errno == EDQUOT))
        throw IOException(LocalSpace::WriteFailure(target, _shownPath, errno), errno);
      if (got < 0) ReadFailure(errno);
      // The file ended before its extents said it would. The message gives the offset reached and
      // the length expected.
      if (got == 0)
        throw IOException(QStringLiteral("\"%1\" ended at %2 bytes while it was being copied; expected %3.")
                              .arg(_shownPath)
                              .arg(e.Offset + done)
                              .arg(length));
      done += got;
      // Progress is told the offset reached in the file, not the data bytes copied. With extents
      // at 0–4 MB and 8–10 MB and 1 MB chunks, it reports 4 MB and then 9 MB.
      if (progress) progress(static_cast<std::uint64_t>(length), static_cast<std::uint64_t>(e.Offset + done));
      platform::Yield();
    }
  }
  // Setting the length keeps a hole at the end of the file: without this step, such a copy would
  // come out short.
  if (::ftruncate(fd, length) != 0)
    throw IOException(LocalSpace::WriteFailure(target, _shownPath, errno), errno);
  // The copy takes its name only here, once every extent is written.
  LocalSpace::Commit(out, _shownPath);
}

QByteArray RegularDeviceFile::ReadAll() {
  platform::RequireOffWindowThread("RegularDeviceFile::ReadAll");
  // Bytes are left uninitialized because every kept byte is read over; truncate drops the rest.
  QByteArray bytes(static_cast<qsizetype>(_size), Qt::Uninitialized);
  std::int64_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        ::pread(_fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done), done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ReadFailure(errno);
    // If the file turns out shorter than its recorded size, the bytes read so far are returned,
    // cut to that length.
    if (got == 0) break;
    done += got;
  }
  bytes.truncate(done);
  return bytes;
}

std::shared_ptr<const ReadOnlyFile> RegularDeviceFile::HandOver(std::uint64_t maxLength) {
  const auto length = static_cast<std::int64_t>(std::min(_size, maxLength));
  // exchange leaves _fd at -1, so the destructor does not close the descriptor the ReadOnlyFile
  // now holds.
  return ReadOnlyFile::Adopt(FolderItem(_nativePath), std::exchange(_fd, -1), length);
}
