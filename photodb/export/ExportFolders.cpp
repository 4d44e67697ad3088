#include "ExportFolders.h"

#include "DiskError.h"

#include <ErrorWords.h>
#include <MountTable.h>
#include <Path.h>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Album folders held open at once: those of the photos under way, mostly one.
constexpr std::size_t kOpenAlbumFolders = 8;

} // namespace

namespace {

// A disk made to be carried to other systems gets names they open, from the start.
bool CarriedBetweenSystems(const FolderHandle& destination) {
  if (!destination) return false;
  const std::optional<MountEntry> mount = MountTable::Holding(destination.Descriptor());
  return mount && Path::CarriedBetweenSystems(mount->FileSystemType, mount->Source);
}

} // namespace

ExportFolders::ExportFolders(FolderHandle destination)
    : _destination(std::move(destination)), _keptOpen(kOpenAlbumFolders) {}

void ExportFolders::Expect(const QStringList& asked) {
  const std::lock_guard lock(_lock);
  _names = AlbumNames(asked);
}

// With the lock held: learnt from the disk with the first album folder, by a
// worker, never by the thread that made this.
bool ExportFolders::Carried() {
  if (_carried < 0) _carried = CarriedBetweenSystems(_destination) ? 1 : 0;
  return _carried == 1;
}

// With the lock held.
bool ExportFolders::StrictNames() {
  int unknown = -1;
  if (_strictNames.load() < 0) _strictNames.compare_exchange_strong(unknown, Carried() ? 1 : 0);
  return _strictNames.load() == 1;
}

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

// With the lock held: the album folder used lately under `name`, else opened
// again when it is still the folder made (errno ENOENT when it was not made).
FolderHandle ExportFolders::Kept(const QString& name) const {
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

FolderHandle ExportFolders::AlbumFolder(const QString& name) const {
  const std::lock_guard lock(_lock);
  return Kept(name);
}

// With the lock held: a folder found where one was to be made is a folder of
// this export when it is one made under another name the disk takes as the
// same; its place then names it as made. Nothing when it is not. The folders
// made are compared with it without a descriptor of their own, and the one
// found is let go of before the folder made is opened: a twin title costs a
// photo no more descriptors than any album. A folder made that cannot be
// opened fails the place under the name asked for, with that error (a photo
// refused for want of descriptors is tried again on its own).
ExportFolders::AlbumPlace ExportFolders::MadeAs(FolderHandle& found) const {
  struct stat facts {};
  if (!found || ::fstat(found.Descriptor(), &facts) != 0) return {};
  for (auto it = _made.cbegin(); it != _made.cend(); ++it) {
    if (!HeldAs(it.key(), *it, facts, found.Descriptor(), {})) continue;
    const QString asked = found.Item().Name();
    found = {};
    FolderHandle made = Kept(it.key());
    if (!made) return {{}, asked, errno, false, false, {}};
    return {std::move(made), it.key(), 0, false, false, {}};
  }
  return {};
}

// No descriptor needed: the entry the disk finds under `asked` is looked at
// by name, and only the folders made are compared with it.
QString ExportFolders::TakesAs(const QString& asked) const {
  struct stat there {};
  if (::fstatat(_destination.Descriptor(), QFile::encodeName(asked).constData(), &there,
                AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(there.st_mode))
    return {};
  const std::lock_guard lock(_lock);
  if (const auto known = _asked.constFind(asked); known != _asked.cend())
    return known->Failed != 0 ? QString() : known->Name;
  for (auto it = _made.cbegin(); it != _made.cend(); ++it)
    if (it.key() != asked &&
        HeldAs(it.key(), *it, there, _destination.Descriptor(), QFile::encodeName(asked)))
      return it.key();
  return {};
}

// With the lock held: the folder made as `name` is the entry `there`, which
// the folder `at` holds as `under` (the folder `at` itself where `under` is
// empty). A disk through FUSE gives each name an inode number of its own: a
// probe made in the folder made is looked for there. Only in the folder made
// while it stands where it was made, never through a link put in its place.
bool ExportFolders::HeldAs(const QString& name, const Made& made, const struct stat& there, int at,
                           const QByteArray& under) const {
  if (there.st_dev != made.Device) return false;
  if (there.st_ino == made.Inode) return true;
  if (!StillStands(name, made)) return false;
  static std::atomic<std::uint64_t> probes{0};
  const QByteArray probe = QStringLiteral(".snapwick-twin-%1-%2").arg(::getpid()).arg(probes++).toUtf8();
  const QByteArray inMade = QFile::encodeName(name) + '/' + probe;
  if (::mkdirat(_destination.Descriptor(), inMade.constData(), 0700) != 0) return false;
  struct stat seen {};
  const bool same = ::fstatat(at, (under.isEmpty() ? probe : under + '/' + probe).constData(), &seen,
                              AT_SYMLINK_NOFOLLOW) == 0;
  ::unlinkat(_destination.Descriptor(), inMade.constData(), AT_REMOVEDIR);
  return same;
}

// With the lock held: the folder `name` made, or the one found there.
ExportFolders::AlbumPlace ExportFolders::MakeOrFind(const QString& asked) {
  // Other systems take names that differ only in case as one.
  const QString name = Carried() ? _madeFolded.value(AlbumNames::Folded(asked), asked) : asked;
  AlbumPlace place{{}, name, 0, false, false, {}};
  if (_made.contains(name)) {
    place.Folder = Kept(name);
    place.Error = place.Folder ? 0 : errno;
    return place;
  }
  place.Folder = _destination.MakeNewFolder(name, Access::Shared);
  const bool made = place.Folder.IsValid();
  // A disk may refuse a name with EEXIST where nothing stands under it: that
  // answer is the name's, not what the look for the folder found after it.
  int refused = 0;
  if (!place.Folder && errno == EEXIST) {
    place.Folder = _destination.MakeFolder(name, Access::Shared);
    if (!place.Folder && errno == ENOENT) refused = EEXIST;
    if (AlbumPlace same = MadeAs(place.Folder); same.Folder || same.Error) return same;
  }
  struct stat facts {};
  if (!place.Folder || ::fstat(place.Folder.Descriptor(), &facts) != 0) {
    place.Error = refused ? refused : errno;
    // What a driver left of an entry it refused (a FAT driver in user space
    // does, on a full disk) goes: nothing stood there before.
    if (!made && !place.Folder && place.Error != EEXIST)
      ::unlinkat(_destination.Descriptor(), QFile::encodeName(name).constData(), AT_REMOVEDIR);
    place.Folder = {};
    return place;
  }
  _made.insert(name, {facts.st_dev, facts.st_ino, made});
  if (Carried()) _madeFolded.insert(AlbumNames::Folded(name), name);
  KeepOpen(name, place.Folder);
  return place;
}

// With the lock held: the first photo of a name asked for makes or finds its
// folder, going down the names AlbumNames gives for it while the disk fails
// them with an answer that may be a refusal of the name. A name taken after
// it shows that the disk takes names, so those before were refused: no probe
// is needed. Where the disk took none, one probe tells whether it refused
// them all (DiskError::RefusesName) or takes nothing at all (full, say: the
// name asked for is failed with its answer). Refused names are remembered
// and never asked again, for this album or any other. A failure that is no
// refusal (no descriptor left) ends the way down; the next photo tries again.
ExportFolders::AlbumPlace ExportFolders::Place(const QString& asked) {
  if (!_destination.StillAt(_destination.Item())) return {{}, asked, ENOENT, false, false, {}};
  const QStringList ladder = _names.Ladder(Carried() ? _names.Spelling(asked) : asked, StrictNames());
  AlbumPlace place;
  Refusals failed;
  bool anyAsked = false;
  for (const QString& name : ladder) {
    if (const auto known = _refused.constFind(name); known != _refused.cend()) {
      place = {{}, name, *known, false, false, {}};
    } else {
      place = MakeOrFind(name);
      anyAsked = true;
      if (place.Folder || !DiskError::MayRefuseName(_destination, place.Error)) break;
    }
    failed.append({name, place.Error});
  }
  const bool allFailed = !place.Folder && !failed.isEmpty() && failed.last().first == place.Name;
  if (allFailed && anyAsked && !RefusesName(place.Error))
    place = {{}, ladder.first(), failed.first().second, false, false, {}};
  else if (place.Folder || allFailed)
    Refused(failed, place);
  return Placed(asked, std::move(place), ladder.first() != asked);
}

// With the lock held: the disk refused the names `failed` on the way to
// `place`, and takes other names. Every name after them starts in the strict
// form too.
void ExportFolders::Refused(const Refusals& failed, AlbumPlace& place) {
  for (const auto& [name, error] : failed)
    _refused.insert(name, error);
  if (!failed.isEmpty()) _strictNames = 1;
  place.Refused = failed;
}

// With the lock held: `place` made for `asked`, remembered where it is for
// good (a folder, or every name refused).
ExportFolders::AlbumPlace ExportFolders::Placed(const QString& asked, AlbumPlace place, bool changed) {
  place.NameRefused = !place.Refused.isEmpty();
  place.NameChanged = changed;
  if (place.Folder || place.AllRefused())
    _asked.insert(asked, {place.Name, place.Refused, changed, place.Folder ? 0 : place.Error});
  return place;
}

// With the lock held: what the disk gave `asked` before, without asking it again.
ExportFolders::AlbumPlace ExportFolders::Recalled(const QString& asked, const Asked& known) const {
  AlbumPlace place{{}, known.Name, known.Failed, !known.Refused.isEmpty(), known.Changed, known.Refused};
  if (known.Failed != 0) return place;
  place.Folder = Kept(known.Name);
  // Why it could not be opened stands: a process out of descriptors has its
  // folder all the same. It is told under the album's own name, not that of
  // the twin whose folder it shares.
  if (!place.Folder) {
    place.Error = errno;
    if (known.Refused.isEmpty()) place.Name = asked;
  }
  return place;
}

ExportFolders::AlbumPlace ExportFolders::NamedAs(const QString& asked) const {
  const std::lock_guard lock(_lock);
  const auto known = _asked.constFind(asked);
  if (known == _asked.cend()) return {};
  return {{}, known->Name, known->Failed, !known->Refused.isEmpty(), known->Changed, known->Refused};
}

// Every photo asks: the checks are calls into the kernel, while the lock
// guards the folders made, which the workers share. A folder that another
// worker made meanwhile is taken as it is.
ExportFolders::AlbumPlace ExportFolders::MakeAlbumFolder(const QString& asked) {
  AlbumPlace place;
  {
    const std::lock_guard lock(_lock);
    const auto known = _asked.constFind(asked);
    if (known == _asked.cend()) return Place(asked);
    place = Recalled(asked, *known);
    if (!place.Folder) return place;
  }
  if (_destination.StillAt(_destination.Item()) && _destination.StillHolds(place.Name, place.Folder))
    return place;
  place.Folder = {};
  place.Error = ENOENT;
  return place;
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

QString ExportFolders::WhyRefused(const QString& asked) const {
  const AlbumPlace named = NamedAs(asked);
  return named.Error != 0 ? WhyNoAlbumFolder(asked, named) : QString();
}

// Each name the disk was asked is told with its own answer; a name changed
// before the disk was asked is told as changed, never as refused.
QString ExportFolders::WhyNoAlbumFolder(const QString& asked, const AlbumPlace& place) const {
  const QString path = _destination.ItemOf(asked).NativePath();
  const QString name = _destination.ItemOf(place.Name).NativePath();
  const QString reason = platform::ErrorWords(place.Error);
  if (place.AllRefused()) {
    QStringList names;
    for (const auto& [refused, error] : place.Refused)
      names << QStringLiteral("%1: %2").arg(_destination.ItemOf(refused).NativePath(),
                                            platform::ErrorWords(error));
    return QStringLiteral("the disk does not take the name %1").arg(names.join(QStringLiteral(", nor ")));
  }
  if (place.Error == ENOENT)
    return QStringLiteral("the folder %1 or the one it is in was moved, removed or replaced").arg(path);
  if (place.Name != asked)
    return QStringLiteral(
               "could not create the album folder %1, which %2 was changed to so that other systems "
               "can open it: %3")
        .arg(name, path, reason);
  return QStringLiteral("could not create the album folder %1: %2").arg(name, reason);
}

// A disk answers a name it does not take in its own way: EINVAL (the
// kernel's FAT and exFAT), EILSEQ (a name in no form it can store),
// ENAMETOOLONG, ENOENT (exFAT through FUSE), EPERM (FAT through FUSE), and
// any other it likes; the disk is asked whether it takes other names. An
// album folder that no longer stands in its place refuses nothing.
// A disk whose type did not tell that names are to be strict tells so by a
// refusal: the names after it are made in the strict form.
bool ExportFolders::RefusesName(int error, const AlbumPlace* album) {
  const bool refused = DiskError::RefusesName(_destination, error) &&
                       (!album || _destination.StillHolds(album->Name, album->Folder));
  if (refused) _strictNames = 1;
  return refused;
}

// A folder that was replaced meanwhile is not this export's to remove.
int ExportFolders::RemoveEmptyAlbumFolders(const QSet<QString>& holdingPhotos) {
  const std::lock_guard lock(_lock);
  int removed = 0;
  for (auto it = _made.begin(); it != _made.end();)
    if (!holdingPhotos.contains(it.key()) && RemoveIfEmpty(it))
      ++removed;
    else
      ++it;
  return removed;
}

bool ExportFolders::RemoveEmptyAlbumFolder(const QString& name) {
  const std::lock_guard lock(_lock);
  auto it = _made.find(name);
  return it != _made.end() && RemoveIfEmpty(it);
}

// With the lock held: `it` (then the next one) goes with its folder, where
// this export made it and it holds nothing.
bool ExportFolders::RemoveIfEmpty(QHash<QString, Made>::iterator& it) {
  if (!it->New || !StillStands(it.key(), *it) ||
      ::unlinkat(_destination.Descriptor(), QFile::encodeName(it.key()).constData(), AT_REMOVEDIR) != 0)
    return false;
  const QString name = it.key();
  for (auto asked = _asked.begin(); asked != _asked.end();)
    asked = asked->Name == name ? _asked.erase(asked) : std::next(asked);
  _madeFolded.remove(AlbumNames::Folded(name));
  _open.erase(
      std::remove_if(_open.begin(), _open.end(), [&](const auto& kept) { return kept.first == name; }),
      _open.end());
  it = _made.erase(it);
  return true;
}

FolderHandle ExportFolders::RemoveExportFolderIfEmpty() {
  FolderHandle listing = _destination.OpenParent();
  const QString name = _destination.Item().Name();
  if (!listing || !listing.StillHolds(name, _destination) ||
      ::unlinkat(listing.Descriptor(), QFile::encodeName(name).constData(), AT_REMOVEDIR) != 0)
    return {};
  return listing;
}
