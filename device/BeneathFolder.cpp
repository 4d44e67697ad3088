#include "BeneathFolder.h"

#include <ErrorWords.h>
#include <QFile>
#include <Volumes.h>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace BeneathFolder {
namespace {

std::atomic<bool> gKernelConfines{true};

// Opens `relative` below `root` without leaving it; -1 with errno set (EXDEV:
// the way leads out, ENOSYS: the kernel cannot confine a walk).
int OpenConfined(int root, const QByteArray& relative, int flags) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  // The kernel asks for another try when a rename elsewhere raced the walk.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const long fd = ::syscall(SYS_openat2, root, relative.constData(), &how, sizeof how);
    if (fd >= 0 || errno != EAGAIN) return static_cast<int>(fd);
  }
  return -1;
}

bool Acceptable(const QString& part) {
  return part != QLatin1String(".") && part != QLatin1String("..") && !part.contains(QLatin1Char('/')) &&
         !part.contains(QChar(0));
}

// The entry of the folder held as `folder` named `name`, ignoring case; empty when none.
QString ListedName(int folder, const QString& name) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return {};
  DIR* entries = ::fdopendir(listing);
  if (!entries) {
    ::close(listing);
    return {};
  }
  QString found;
  while (const dirent* entry = ::readdir(entries)) {
    const QString entryName = QFile::decodeName(entry->d_name);
    if (entryName.compare(name, Qt::CaseInsensitive) == 0 && Acceptable(entryName)) {
      found = entryName;
      break;
    }
  }
  ::closedir(entries);
  return found;
}

Found Named(int fd, const QString& relative) {
  Found found;
  found.Relative = relative;
  if (fd >= 0) {
    found.Item = HeldDescriptor(fd);
    return found;
  }
  found.Error = errno;
  // A folder on the way that is no folder, or a way out of the root.
  found.Named = found.Error != ENOTDIR && found.Error != EXDEV;
  return found;
}

Found NotNamed() {
  Found found;
  found.Named = false;
  return found;
}

// The same walk, one name at a time, each found in its folder's listing.
Found FindIgnoringCase(int root, const QStringList& parts) {
  QString relative;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const HeldDescriptor folder(relative.isEmpty()
                                    ? ::openat(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                    : OpenConfined(root, QFile::encodeName(relative), O_PATH | O_DIRECTORY));
    // Not found for want of a descriptor is no missing folder: the caller is told why.
    if (!folder.IsValid()) return platform::OutOfDescriptors(errno) ? Named(-1, relative) : NotNamed();
    QString name = ListedName(folder.Get(), parts[i]);
    // Only the last part may be missing.
    if (name.isEmpty() && i + 1 < parts.size()) return NotNamed();
    if (name.isEmpty()) name = parts[i];
    relative += (relative.isEmpty() ? QString() : QStringLiteral("/")) + name;
  }
  return Named(OpenConfined(root, QFile::encodeName(relative), O_PATH | O_NOFOLLOW), relative);
}

Found FindByName(const QString& rootPath, const QStringList& parts) {
  const FolderItem item = Volumes::ResolveInside(FolderItem(rootPath), parts);
  if (item.IsNil()) return NotNamed();
  const QString native = item.NativePath();
  const QString relative = native.mid(rootPath.size() + 1);
  return Named(::open(QFile::encodeName(native).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC), relative);
}

} // namespace

Found Find(int root, const QString& rootPath, const QStringList& parts, bool confined) {
  QStringList names;
  for (const QString& part : parts) {
    if (part.isEmpty()) continue;
    if (!Acceptable(part)) return NotNamed();
    names << part;
  }
  if (!confined || !gKernelConfines) return FindByName(rootPath, names);
  const QString relative = names.isEmpty() ? QStringLiteral(".") : names.join(QLatin1Char('/'));
  const int fd = OpenConfined(root, QFile::encodeName(relative), O_PATH | O_NOFOLLOW);
  if (fd < 0 && errno == ENOSYS) {
    gKernelConfines = false;
    return FindByName(rootPath, names);
  }
  if (fd < 0 && errno == ENOENT) return FindIgnoringCase(root, names);
  return Named(fd, relative);
}

int OpenForReading(const Found& found, int root, const QString& rootPath, bool confined) {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const QByteArray held = "/proc/self/fd/" + QByteArray::number(found.Item.Get());
  const int fd = ::open(held.constData(), kFlags);
  // Without /proc the name is walked again; the caller compares what it opened.
  if (fd >= 0 || errno != ENOENT) return fd;
  const QByteArray relative = QFile::encodeName(found.Relative);
  if (confined && gKernelConfines) return OpenConfined(root, relative, kFlags);
  return ::open(QFile::encodeName(rootPath + QLatin1Char('/') + found.Relative).constData(), kFlags);
}

} // namespace BeneathFolder
