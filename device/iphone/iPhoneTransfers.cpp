// Whole-file transfers and directory operations of iPhone.

#include "iPhone.h"
#include "iPhoneFile.h"

#include <Cooperative.h>
#include <Exceptions.h>
#include <LocalSpace.h>
#include <MobileDevice.h>
#include <NewFile.h>
#include <QFile>
#include <RegularDeviceFile.h>
#include <algorithm>
#include <limits>
#include <sys/stat.h>

namespace {

// Reports a transfer that ended early. Example: total 500 and copied 320 give "expected 500 bytes,
// got 320".
QString ShortTransfer(const QString& devicePath, std::uint64_t total, std::uint64_t copied) {
  return QStringLiteral("iPhone: copy of \"%1\" is incomplete: expected %2 bytes, got %3")
      .arg(devicePath)
      .arg(total)
      .arg(copied);
}

// The device's length, checked: a negative one cannot be a file's.
std::uint64_t TotalOf(iPhoneFile& file, const QString& devicePath) {
  // The phone reports a signed length, and it is checked here before the unsigned cast, which
  // would otherwise turn -1 into a huge total.
  const std::int64_t length = file.Length();
  if (length < 0)
    throw IOException(
        QStringLiteral("iPhone: \"%1\" reports a length of %2 bytes").arg(devicePath).arg(length));
  return static_cast<std::uint64_t>(length);
}

// The file kinds of the phone's file service in the st_mode bits they stand for.
unsigned ModeOf(std::int32_t type) {
  // Regular and any unlisted kind fall to 0, so NotRegular then gets no file-kind bits.
  switch (type) {
  case iPhoneFile::Directory:
    return S_IFDIR;
  case iPhoneFile::Fifo:
    return S_IFIFO;
  case iPhoneFile::CharacterDevice:
    return S_IFCHR;
  case iPhoneFile::BlockDevice:
    return S_IFBLK;
  case iPhoneFile::Socket:
    return S_IFSOCK;
  case iPhoneFile::SymbolicLink:
    return S_IFLNK;
  default:
    return 0;
  }
}

} // namespace

// Only a file the phone describes with a kind other than Regular is refused here, and it is
// refused before any stream is opened.
void iPhone::RequireRegularFile(const QString& devicePath) {
  const auto info = GetFileInfo(devicePath);
  // A missing file is the stream's to report, as it always was.
  if (!info || info->Type == iPhoneFile::Regular) return;
  throw RegularDeviceFile::NotRegular(devicePath, ModeOf(info->Type));
}

// Asks for at most kChunk bytes per round and stops on a read of fewer than 1 byte or when the
// sink refuses. For a total of 10 and a kChunk of 4, the requests are 4, 4 and 2. It returns the
// count read, and callers compare it with total to detect a short transfer. Progress is reported
// after every chunk.
std::uint64_t iPhone::ReadAll(iPhoneFile& file, std::uint64_t total,
                              const std::function<bool(const char*, std::int32_t)>& sink) {
  QByteArray buffer(kChunk, '\0');
  std::uint64_t copied = 0;
  while (copied < total) {
    // The min with kChunk keeps the request within int32 however large the remaining count.
    const auto want = static_cast<std::int32_t>(std::min<std::uint64_t>(kChunk, total - copied));
    const std::int32_t got = file.Read(buffer, 0, want);
    if (got < 1) break;
    if (!sink(buffer.constData(), got)) break;
    copied += static_cast<std::uint64_t>(got);
    if (FileCopyProgress) FileCopyProgress(copied, total);
    platform::Yield();
  }
  return copied;
}

bool iPhone::CopyFileFromDevice(const QString& devicePath, const FolderItem& destination) {
  // With no limit, the copy takes the file's full reported length.
  return CopyFileFromDevice(devicePath, destination, std::numeric_limits<std::uint64_t>::max());
}

bool iPhone::CopyFileFromDevice(const QString& devicePath, const FolderItem& destination,
                                std::uint64_t maxLength) {
  RequireObject(destination, "iPhone: no destination");
  return CopyFileFromDevice(devicePath, LocalSpace::FolderOf(destination), destination.Name(), maxLength);
}

// The file kind is checked, the phone's length read and capped, and the local space checked before
// anything local is created. With maxLength below the file's length only that many bytes are
// copied and the copy still succeeds: a 1000-byte file with maxLength 100 is committed as 100
// bytes.
bool iPhone::CopyFileFromDevice(const QString& devicePath, const FolderHandle& folder, const QString& name,
                                std::uint64_t maxLength) {
  RequireRegularFile(devicePath);
  // Read-only: reading a missing file must not create it on the phone.
  iPhoneFile file(shared_from_this(), devicePath, iPhoneFile::ReadOnly);
  const std::uint64_t total = std::min(TotalOf(file, devicePath), maxLength);
  LocalSpace::Require(folder, total, devicePath);
  // The copy takes its name only once it is whole.
  NewFile out(folder, name, Access::Private);
  LocalSpace::Create(out, devicePath);
  bool writeFailed = false;
  const std::uint64_t copied = ReadAll(file, total, [&](const char* data, std::int32_t size) {
    // Remembers the failure so the error raised below names the local write rather than a short
    // read.
    writeFailed = !out.Write(data, size);
    return !writeFailed;
  });
  // The phone's file is closed before any of the checks below can throw.
  file.Dispose(true);
  if (writeFailed)
    throw IOException(LocalSpace::WriteFailure(folder.ItemOf(name), devicePath, out.Error()), out.Error());
  if (copied != total) throw IOException(ShortTransfer(devicePath, total, copied));
  LocalSpace::Commit(out, devicePath);
  return true;
}

// Same read path as the copy but with no cap, collecting every byte in memory.
QByteArray iPhone::ReadFileFromDevice(const QString& devicePath) {
  RequireRegularFile(devicePath);
  iPhoneFile file(shared_from_this(), devicePath, iPhoneFile::ReadOnly);
  const std::uint64_t total = TotalOf(file, devicePath);
  QByteArray bytes;
  const std::uint64_t copied = ReadAll(file, total, [&](const char* data, std::int32_t size) {
    bytes.append(data, size);
    return true;
  });
  file.Dispose(true);
  if (copied != total) throw IOException(ShortTransfer(devicePath, total, copied));
  return bytes;
}

void iPhone::CopyFileToDevice(const FolderItem& source, const QString& devicePath) {
  RequireObject(source, "iPhone: no source");
  QFile in(source.NativePath());
  if (!in.open(QIODevice::ReadOnly))
    throw IOException(QStringLiteral("iPhone: cannot open \"%1\": %2").arg(in.fileName(), in.errorString()),
                      in.error());
  // The local size only feeds the progress reports; the loop runs until a read returns nothing.
  const std::uint64_t total = static_cast<std::uint64_t>(in.size());
  iPhoneFile file(shared_from_this(), devicePath, iPhoneFile::WriteCreate);
  std::uint64_t copied = 0;
  for (;;) {
    const QByteArray chunk = in.read(kChunk);
    if (chunk.size() < 1) break;
    file.Write(chunk, 0, static_cast<std::int32_t>(chunk.size()));
    copied += static_cast<std::uint64_t>(chunk.size());
    if (FileCopyProgress) FileCopyProgress(copied, total);
    platform::Yield();
  }
  file.Dispose(true);
}

bool iPhone::CreateDirectory(const QString& path) {
  // The library returns 0 on success, so any other code is reported as false.
  return MobileDevice::AFCDirectoryCreate(_afcHandle, FullPath(_directory, path)) == 0;
}

bool iPhone::Rename(const QString& oldPath, const QString& newPath) {
  return MobileDevice::AFCRenamePath(_afcHandle, FullPath(_directory, oldPath),
                                     FullPath(_directory, newPath)) == 0;
}

void iPhone::DeleteFile(const QString& path) {
  const QString resolved = FullPath(_directory, path);
  // A path that does not exist is passed over without error.
  if (ItemExists(resolved)) MobileDevice::AFCRemovePath(_afcHandle, resolved.toUtf8());
}

void iPhone::DeleteItem(const QString& path) {
  if (IsDirectory(FullPath(_directory, path)))
    InternalDeleteDirectory(path);
  else
    DeleteFile(path);
}

void iPhone::InternalDeleteDirectory(const QString& path) {
  const QString resolved = FullPath(_directory, path);
  // When the listing fails (not connected, or the folder cannot be opened), only the removal of
  // the folder itself is tried.
  if (const auto items = GetItemsInDirectory(path, AllItems)) {
    // Files first, then the folders below, so a folder is empty when it goes.
    for (const auto& item : *items) {
      // Entries with no information (possible with AllItems) and entries of other kinds are
      // skipped in both passes.
      if (item && item->Type == iPhoneFile::Regular) DeleteFile(item->Path);
      platform::Yield();
    }
    for (const auto& item : *items) {
      if (item && item->Type == iPhoneFile::Directory) InternalDeleteDirectory(item->Path);
      platform::Yield();
    }
  }
  MobileDevice::AFCRemovePath(_afcHandle, resolved.toUtf8());
}

std::optional<std::vector<std::optional<iPhoneFileInfo>>> iPhone::GetItemsInDirectory(const QString& path,
                                                                                      DirectoryItems which) {
  // nullopt means the directory could not be listed, which callers tell apart from an empty list.
  if (!_isConnected) return std::nullopt;
  const QString directory = FullPath(_directory, path);
  std::int32_t handle = 0;
  if (MobileDevice::AFCDirectoryOpen(_afcHandle, directory.toUtf8(), handle) != 0) return std::nullopt;
  // Closes the directory handle on every exit from here on, including the exception raised in the
  // loop.
  struct CloseOnExit {
    std::int32_t connection, directory;
    ~CloseOnExit() { MobileDevice::AFCDirectoryClose(connection, directory); }
  } closer{_afcHandle, handle};
  std::vector<std::optional<iPhoneFileInfo>> items;
  for (;;) {
    QString name;
    MobileDevice::AFCDirectoryRead(_afcHandle, handle, name);
    // The library signals the end of the listing with an empty name.
    if (name.isEmpty()) break;
    // A name is one path part: one holding "/" would name something outside the directory.
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')))
      continue;
    auto info = GetFileInfo(FullPath(directory, name));
    // A filtered listing needs each entry's kind, so missing information is an error there, while
    // AllItems keeps the entry as an empty optional.
    if (which != AllItems && !info)
      throw NilObjectException(
          QStringLiteral("iPhone: no file information for \"%1\" in \"%2\"").arg(name, directory));
    if (which == AllItems || (which == FilesOnly && info->Type == iPhoneFile::Regular) ||
        (which == DirectoriesOnly && info->Type == iPhoneFile::Directory))
      items.push_back(std::move(info));
    platform::Yield();
  }
  return items;
}
