#include "ExportFolders.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Album folders held open at once: those of the photos under way, mostly one.
constexpr std::size_t kOpenAlbumFolders = 8;

} // namespace

ExportFolders::ExportFolders(FolderHandle destination)
    : _destination(std::move(destination)), _keptOpen(kOpenAlbumFolders) {}

void ExportFolders::LetGoOfOpenFolders() {
  const std::lock_guard lock(_lock);
  _open.clear();
}

void ExportFolders::KeepFewerOpen() {
  const std::lock_guard lock(_lock);
  _keptOpen = std::max<std::size_t>(_keptOpen / 2, 1);
  while (_open.size() > _keptOpen)
    _open.pop_back();
}

// Never through a link: a link put in the folder's place is not the folder.
bool ExportFolders::StillStands(const QString& name, const Made& made) const {
  struct stat there {};
  return ::fstatat(_destination.Descriptor(), QFile::encodeName(name).constData(), &there,
                   AT_SYMLINK_NOFOLLOW) == 0 &&
         there.st_dev == made.Device && there.st_ino == made.Inode;
}

// Invalid with errno set when it cannot be opened, ENOENT when another stands there.
FolderHandle ExportFolders::OpenMade(const QString& name, const Made& made) const {
  FolderHandle folder = _destination.OpenFolder(name);
  if (!folder) return {};
  struct stat facts {};
  if (::fstat(folder.Descriptor(), &facts) == 0 && facts.st_dev == made.Device && facts.st_ino == made.Inode)
    return folder;
  errno = ENOENT;
  return {};
}

// With the lock held.
void ExportFolders::KeepOpen(const QString& name, const FolderHandle& folder) const {
  const auto same =
      std::find_if(_open.begin(), _open.end(), [&](const auto& kept) { return kept.first == name; });
  if (same != _open.end()) _open.erase(same);
  _open.emplace_front(name, folder);
  while (_open.size() > _keptOpen)
    _open.pop_back();
}

// With the lock held: the first photo of an album makes its folder, once.
FolderHandle ExportFolders::Make(const QString& name) {
  FolderHandle folder = _destination.MakeNewFolder(name, Access::Shared);
  const bool made = folder.IsValid();
  if (!folder && errno == EEXIST) folder = _destination.MakeFolder(name, Access::Shared);
  struct stat facts {};
  if (!folder || ::fstat(folder.Descriptor(), &facts) != 0) return {};
  _made.insert(name, {facts.st_dev, facts.st_ino, made});
  return folder;
}

FolderHandle ExportFolders::AlbumFolder(const QString& name) const {
  const std::lock_guard lock(_lock);
  for (const auto& [kept, folder] : _open)
    if (kept == name) return folder;
  const auto made = _made.constFind(name);
  if (made == _made.cend()) {
    errno = ENOENT;
    return {};
  }
  FolderHandle folder = OpenMade(name, *made);
  if (folder) KeepOpen(name, folder);
  return folder;
}

// Every photo asks: the checks are calls into the kernel, while the lock
// guards the folders made, which the workers share. A folder that another
// worker made meanwhile is taken as it is.
FolderHandle ExportFolders::MakeAlbumFolder(const QString& name) {
  FolderHandle folder = AlbumFolder(name);
  if (!folder) {
    const std::lock_guard lock(_lock);
    const auto made = _made.constFind(name);
    if (made != _made.cend()) {
      folder = OpenMade(name, *made);
      // Why it could not be opened stands: a process out of descriptors has its folder all the same.
      if (!folder) return {};
    } else if (_destination.StillAt(_destination.Item())) {
      folder = Make(name);
      if (folder) KeepOpen(name, folder);
      return folder;
    }
  }
  if (folder && _destination.StillAt(_destination.Item()) && _destination.StillHolds(name, folder))
    return folder;
  errno = ENOENT;
  return {};
}

bool ExportFolders::InPlace() const {
  std::vector<std::pair<QString, Made>> made;
  {
    const std::lock_guard lock(_lock);
    made.reserve(static_cast<std::size_t>(_made.size()));
    for (auto it = _made.cbegin(); it != _made.cend(); ++it)
      made.emplace_back(it.key(), it.value());
  }
  if (!_destination.StillAt(_destination.Item())) return false;
  return std::all_of(made.cbegin(), made.cend(),
                     [this](const auto& album) { return StillStands(album.first, album.second); });
}

QString ExportFolders::WhyNoAlbumFolder(const QString& name, int error) const {
  const QString path = _destination.ItemOf(name).NativePath();
  if (error == ENOENT)
    return QStringLiteral("the folder %1 or the one it is in was moved, removed or replaced").arg(path);
  return QStringLiteral("could not create the album folder %1: %2")
      .arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

// A folder that was replaced meanwhile is not this export's to remove.
int ExportFolders::RemoveEmptyAlbumFolders() {
  const std::lock_guard lock(_lock);
  int removed = 0;
  for (auto it = _made.begin(); it != _made.end();) {
    const bool remove =
        it->New && StillStands(it.key(), *it) &&
        ::unlinkat(_destination.Descriptor(), QFile::encodeName(it.key()).constData(), AT_REMOVEDIR) == 0;
    if (!remove) {
      ++it;
      continue;
    }
    const QString name = it.key();
    _open.erase(
        std::remove_if(_open.begin(), _open.end(), [&](const auto& kept) { return kept.first == name; }),
        _open.end());
    it = _made.erase(it);
    ++removed;
  }
  return removed;
}

FolderHandle ExportFolders::RemoveExportFolderIfEmpty() {
  FolderHandle listing = _destination.OpenParent();
  const QString name = _destination.Item().Name();
  if (!listing || !listing.StillHolds(name, _destination) ||
      ::unlinkat(listing.Descriptor(), QFile::encodeName(name).constData(), AT_REMOVEDIR) != 0)
    return {};
  return listing;
}
