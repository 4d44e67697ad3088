// The file service of the simulated phone, on POSIX calls.

#include "../src/Status.h"
#include "SimBackend.h"
#include "SimPaths.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace smd {
namespace {

// Maps the file-type bits of a stat mode to the name of their constant; a type not listed here
// reports "S_IFMT".
std::string TypeText(mode_t mode) {
  switch (mode & S_IFMT) {
  case S_IFREG:
    return "S_IFREG";
  case S_IFDIR:
    return "S_IFDIR";
  case S_IFLNK:
    return "S_IFLNK";
  case S_IFBLK:
    return "S_IFBLK";
  case S_IFCHR:
    return "S_IFCHR";
  case S_IFIFO:
    return "S_IFIFO";
  case S_IFSOCK:
    return "S_IFSOCK";
  default:
    return "S_IFMT";
  }
}

// Turns the file service's open mode into open(2) flags: 1 reads, 2 reads and writes, 3 to 6
// create the file, 3 and 4 empty it, 5 and 6 append. Any other mode gives -1, which FileOpen
// reports as kBadArgument.
int OpenFlags(std::int32_t mode) {
  switch (mode) {
  case 1:
    return O_RDONLY;
  case 2:
    return O_RDWR;
  case 3:
    return O_WRONLY | O_CREAT | O_TRUNC;
  case 4:
    return O_RDWR | O_CREAT | O_TRUNC;
  case 5:
    return O_WRONLY | O_CREAT | O_APPEND;
  case 6:
    return O_RDWR | O_CREAT | O_APPEND;
  default:
    return -1;
  }
}

} // namespace

// Runs when the last shared owner lets go, so a FileRead still holding its pointer keeps the
// descriptor open after FileClose has removed the handle; -1 means open never succeeded.
SimBackend::OpenFile::~OpenFile() {
  if (fd >= 0) ::close(fd);
}

// A file handle counts only on the connection that opened it, and only while that connection and
// its phone are live; otherwise nullptr, which callers report as kBadHandle.
std::shared_ptr<SimBackend::OpenFile> SimBackend::File(std::uint32_t connection, std::int64_t file) const {
  auto open = _files.Find(file);
  if (!open || open->connection != connection || !LiveConnection(connection)) return nullptr;
  return open;
}

// The last link is followed, so listing a link lists its target. Names are gathered apart and
// sorted, then "." and ".." are put first; `names` is left untouched on any failure.
std::int32_t SimBackend::ListDirectory(std::uint32_t connection, const std::string& path,
                                       std::vector<std::string>& names) {
  std::filesystem::path local;
  if (std::int32_t status = Resolve(connection, path, true, local); status != kOk) return status;
  std::error_code error;
  // A failed check, such as a missing path, gives kNotFound; an existing path that is not a
  // directory gives kNotDirectory.
  if (!std::filesystem::is_directory(local, error)) return error ? kNotFound : kNotDirectory;
  std::vector<std::string> children;
  for (const auto& entry : std::filesystem::directory_iterator(local, error))
    children.push_back(entry.path().filename().string());
  // A directory that cannot be opened leaves an end iterator and sets `error`, so the loop does
  // nothing and kIoError follows.
  if (error) return kIoError;
  std::sort(children.begin(), children.end());
  names = {".", ".."};
  names.insert(names.end(), children.begin(), children.end());
  return kOk;
}

std::int32_t SimBackend::MakeDirectory(std::uint32_t connection, const std::string& path) {
  std::filesystem::path local;
  if (std::int32_t status = Resolve(connection, path, false, local); status != kOk) return status;
  std::error_code error;
  // A directory that already exists is not an error: create_directory then returns false without
  // setting `error`, and kOk results.
  std::filesystem::create_directory(local, error);
  return error ? kIoError : kOk;
}

std::int32_t SimBackend::RemovePath(std::uint32_t connection, const std::string& path) {
  std::filesystem::path local;
  if (std::int32_t status = Resolve(connection, path, false, local); status != kOk) return status;
  std::error_code error;
  // With the last part not followed, a link is removed itself. remove returning false without an
  // error means nothing was there, hence kNotFound.
  if (!std::filesystem::remove(local, error)) return error ? kIoError : kNotFound;
  return kOk;
}

std::int32_t SimBackend::RenamePath(std::uint32_t connection, const std::string& from,
                                    const std::string& to) {
  std::filesystem::path source;
  std::filesystem::path target;
  // Neither end follows its last link, so renaming a link moves the link. Both paths go through
  // Resolve, so each waits on holds and must stay inside the root.
  if (std::int32_t status = Resolve(connection, from, false, source); status != kOk) return status;
  if (std::int32_t status = Resolve(connection, to, false, target); status != kOk) return status;
  std::error_code error;
  std::filesystem::rename(source, target, error);
  return error ? kIoError : kOk;
}

// lstat describes a link itself. Every value is text; st_mtime is in nanoseconds, tv_sec *
// 1000000000 + tv_nsec, so 2 s and 5 ns give "2000000005".
std::int32_t SimBackend::FileInfo(std::uint32_t connection, const std::string& path, KeyValues& info) {
  std::filesystem::path local;
  if (std::int32_t status = Resolve(connection, path, false, local); status != kOk) return status;
  struct stat st {};
  if (::lstat(local.c_str(), &st) != 0) return kNotFound;
  info = {{"st_size", std::to_string(static_cast<long long>(st.st_size))},
          {"st_blocks", std::to_string(static_cast<long long>(st.st_blocks))},
          {"st_nlink", std::to_string(static_cast<long long>(st.st_nlink))},
          {"st_ifmt", TypeText(st.st_mode)},
          {"st_mtime",
           std::to_string(static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec)}};
  return kOk;
}

std::int32_t SimBackend::FileOpen(std::uint32_t connection, const std::string& path, std::int32_t mode,
                                  std::int64_t* file) {
  // The mode is checked before Resolve, so a bad mode returns at once, even on a held path.
  const int flags = OpenFlags(mode);
  if (flags < 0) return kBadArgument;
  std::filesystem::path local;
  if (std::int32_t status = Resolve(connection, path, true, local); status != kOk) return status;
  // 0644 applies only when the call creates the file; O_CLOEXEC keeps the descriptor out of child
  // processes. Any failure of open is reported as kNotFound.
  const int fd = ::open(local.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return kNotFound;
  auto open = std::make_shared<OpenFile>();
  open->connection = connection;
  open->fd = fd;
  // The phone path, not the local one, is kept, because FileRead matches holds against phone
  // paths.
  open->path = path;
  *file = _files.Add(std::move(open));
  return kOk;
}

std::int32_t SimBackend::FileClose(std::uint32_t connection, std::int64_t file) {
  if (!File(connection, file)) return kBadHandle;
  _files.Remove(file);
  return kOk;
}

std::int32_t SimBackend::FileRead(std::uint32_t connection, std::int64_t file, void* buffer,
                                  std::uint32_t& length) {
  // The hold is awaited on the path given at open. The connection is checked again after the wait,
  // since a detach releases the hold and the read must then answer with an error. A read scripted
  // to fail fails only after that check.
  auto open = File(connection, file);
  auto live = LiveConnection(connection);
  if (!open || !live) return kBadHandle;
  _holds.Await(live->device, open->path);
  if (!LiveConnection(connection)) return kBadHandle;
  if (live->readFails) return kIoError;
  // One read call: `length` comes back as the bytes read, which can be fewer than asked, and 0 at
  // end of file.
  const ssize_t got = ::read(open->fd, buffer, length);
  if (got < 0) return kIoError;
  length = static_cast<std::uint32_t>(got);
  return kOk;
}

std::int32_t SimBackend::FileWrite(std::uint32_t connection, std::int64_t file, const void* data,
                                   std::uint32_t length) {
  auto open = File(connection, file);
  if (!open) return kBadHandle;
  const auto* bytes = static_cast<const char*>(data);
  std::uint32_t done = 0;
  // write may take fewer bytes than given, so it is repeated until all `length` bytes are in; a
  // return of 0 or less gives kIoError with the earlier bytes already written. A length of 0
  // writes nothing and gives kOk. No hold is awaited here.
  while (done < length) {
    const ssize_t wrote = ::write(open->fd, bytes + done, length - done);
    if (wrote <= 0) return kIoError;
    done += static_cast<std::uint32_t>(wrote);
  }
  return kOk;
}

std::int32_t SimBackend::FileSeek(std::uint32_t connection, std::int64_t file, std::int64_t position,
                                  std::int32_t origin) {
  auto open = File(connection, file);
  if (!open) return kBadHandle;
  // Origins 0, 1 and 2 map to SEEK_SET, SEEK_CUR and SEEK_END; an offset lseek rejects, such as
  // one before the start, gives kBadArgument.
  if (origin < 0 || origin > 2) return kBadArgument;
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  return ::lseek(open->fd, position, whence) < 0 ? kBadArgument : kOk;
}

std::int32_t SimBackend::FileTell(std::uint32_t connection, std::int64_t file, std::int64_t* position) {
  auto open = File(connection, file);
  if (!open) return kBadHandle;
  // Seeking by 0 from the current offset reports the offset without moving it.
  const off_t at = ::lseek(open->fd, 0, SEEK_CUR);
  if (at < 0) return kIoError;
  *position = at;
  return kOk;
}

std::int32_t SimBackend::FileTruncate(std::uint32_t connection, std::int64_t file, std::int64_t size) {
  auto open = File(connection, file);
  if (!open) return kBadHandle;
  // The size may lengthen the file, which reads back as zeros, or shorten it; the file offset is
  // not moved.
  return ::ftruncate(open->fd, size) == 0 ? kOk : kIoError;
}

} // namespace smd
