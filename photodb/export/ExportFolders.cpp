#include "ExportFolders.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

ExportFolders::ExportFolders(FolderHandle destination) : _destination(std::move(destination)) {}

bool ExportFolders::InPlace(const QString& name, const FolderHandle& album) const {
  return _destination.StillAt(_destination.Item()) && (!album || _destination.StillHolds(name, album));
}

// Every photo asks; the checks are calls into the kernel, made outside the
// lock, which guards only the list of folders made. The first photo of an
// album makes its folder, once.
FolderHandle ExportFolders::Album(const QString& name) {
  FolderHandle held = Made(name);
  if (!held) {
    const std::lock_guard lock(_lock);
    held = _albums.value(name);
    if (!held && _destination.StillAt(_destination.Item())) {
      held = _destination.MakeNewFolder(name, Access::Shared);
      if (held)
        _madeHere.insert(name);
      else if (errno == EEXIST)
        held = _destination.MakeFolder(name, Access::Shared);
      if (held) _albums.insert(name, held);
      return held;
    }
  }
  if (InPlace(name, held)) return held;
  errno = ENOENT;
  return {};
}

FolderHandle ExportFolders::Made(const QString& name) const {
  const std::lock_guard lock(_lock);
  return _albums.value(name);
}

// The folders are copied out one by one under the lock, never as a copy that
// shares the table's storage: a worker that adds an album once such a copy is
// gone changes that storage in place, with nothing ordering it after our reads.
bool ExportFolders::InPlace() const {
  std::vector<std::pair<QString, FolderHandle>> albums;
  {
    const std::lock_guard lock(_lock);
    albums.reserve(static_cast<std::size_t>(_albums.size()));
    for (auto it = _albums.cbegin(); it != _albums.cend(); ++it)
      albums.emplace_back(it.key(), it.value());
  }
  if (!_destination.StillAt(_destination.Item())) return false;
  for (const auto& [name, album] : albums)
    if (!_destination.StillHolds(name, album)) return false;
  return true;
}

QString ExportFolders::WhyNoAlbum(const QString& name, int error) const {
  const QString path = _destination.ItemOf(name).NativePath();
  if (error == ENOENT)
    return QStringLiteral("the folder %1 or the one it is in was moved, removed or replaced").arg(path);
  return QStringLiteral("could not create the album folder %1: %2")
      .arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

// A folder that was replaced meanwhile is not this export's to remove.
int ExportFolders::RemoveEmptyAlbums() {
  const std::lock_guard lock(_lock);
  int removed = 0;
  for (auto it = _albums.begin(); it != _albums.end();) {
    const bool remove =
        _madeHere.contains(it.key()) && _destination.StillHolds(it.key(), it.value()) &&
        ::unlinkat(_destination.Descriptor(), QFile::encodeName(it.key()).constData(), AT_REMOVEDIR) == 0;
    if (!remove) {
      ++it;
      continue;
    }
    _madeHere.remove(it.key());
    it = _albums.erase(it);
    ++removed;
  }
  return removed;
}
