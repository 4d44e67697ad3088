/*
 * Binds a mounted volume and checks, at each look, that the same file system still stands at its
 * folder before anything below it is read. Bind records the root folder's statx facts and file
 * handle, sets a mount watch where it can, looks at the root again, checks the mount table and
 * chooses a guard. Resolve, Look and Open each run OpenRoot, which reopens the root and compares
 * it with Bind's look; then Locate, which walks the path and checks that it stays on that mount;
 * then Confirm, which rechecks the watch. Once set, _gone is never cleared here.
 */
#include "VolumeMount.h"

#include "BeneathFolder.h"
#include "HeldDescriptor.h"
#include "MountWatch.h"
#include "RegularDeviceFile.h"

#include <ErrorWords.h>
#include <MountTable.h>
#include <QFile>
#include <QFileInfo>
#include <Volumes.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Linux 6.8; the system headers may be older.
constexpr unsigned kUniqueMountNumber = 0x4000U;

// Process-wide switches that PretendKernel sets, so the code runs as on a kernel lacking unique
// mount numbers, confined walks or watches; each Bind reads them.
std::atomic<bool> gUniqueMountNumbers{true};
std::atomic<bool> gConfinedWalks{true};
std::atomic<bool> gWatches{true};

// stx_mask then tells whether the kernel filled stx_mnt_id with the unique number or with the
// plain one.
unsigned MountWanted(bool unique) {
  return unique ? STATX_MNT_ID | kUniqueMountNumber : STATX_MNT_ID;
}

QByteArray HandleOf(int fd) {
  // Room for the header and the largest handle; handle_bytes tells the kernel how much it may
  // fill, and on return holds the length used.
  alignas(file_handle) unsigned char buffer[sizeof(file_handle) + MAX_HANDLE_SZ] = {};
  auto* handle = reinterpret_cast<file_handle*>(buffer);
  handle->handle_bytes = MAX_HANDLE_SZ;
  int mountId = 0;
  if (::name_to_handle_at(fd, "", handle, &mountId, AT_EMPTY_PATH) != 0) return {};
  return QByteArray::number(handle->handle_type) + ':' +
         QByteArray(reinterpret_cast<const char*>(buffer + sizeof(file_handle)),
                    static_cast<qsizetype>(handle->handle_bytes));
}

} // namespace

struct VolumeMount::Located {
  BeneathFolder::Found Found;
  struct statx Facts {};
};

void VolumeMount::PretendKernel(Kernel kernel) {
  gUniqueMountNumbers = kernel.UniqueMountNumbers;
  gConfinedWalks = kernel.ConfinedWalks;
  gWatches = kernel.Watches;
}

bool VolumeMount::KernelNumbersMountsUniquely() {
  struct statx facts {};
  // True only when statx on / succeeds and reports the unique-number bit.
  return ::statx(AT_FDCWD, "/", 0, MountWanted(true), &facts) == 0 && (facts.stx_mask & kUniqueMountNumber);
}

VolumeMount::VolumeMount(FolderItem root, QString name)
    : _root(std::move(root)), _name(std::move(name)), _rootPath(_root.NativePath()) {}

VolumeMount::~VolumeMount() {
  if (_watch >= 0) MountWatch::Remove(_watch);
}

IOException VolumeMount::Gone(const QString& shownPath) {
  return IOException(QStringLiteral("Cannot read \"%1\": the device was disconnected.").arg(shownPath),
                     ENODEV);
}

UnidentifiedVolume VolumeMount::Unidentified(const QString& name, const QString& folder) {
  return UnidentifiedVolume(
      QStringLiteral(
          "Snapwick cannot tell the volume \"%1\" (%2) apart from another volume that could be mounted at "
          "its folder, so it does not read it. The volume carries nothing that identifies it (no file system "
          "UUID or serial number, no iPod description with a serial number), and this system offers no other "
          "way: its kernel is older than Linux 6.8, and all the folder watches (inotify instances) this user "
          "may have are taken by other programs. Close programs that watch many folders, or raise the "
          "system's limit fs.inotify.max_user_instances, then choose the device again.")
          .arg(name, folder),
      ENOTUNIQ);
}

IOException VolumeMount::CannotLook(const QString& shown, int error) {
  return IOException(
      QStringLiteral("Cannot look at the volume \"%1\": %2").arg(shown, platform::ErrorWords(error)), error);
}

// Returns an errno value instead of throwing, so Bind and OpenRoot each decide what a failure
// means; the birth time stays unset where the file system does not report it.
int VolumeMount::LookAtRoot(int root, bool uniqueMount, RootSeen& seen) {
  struct statx facts {};
  if (::statx(root, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_BTIME | MountWanted(uniqueMount),
              &facts) != 0)
    return errno;
  if (!S_ISDIR(facts.stx_mode)) return ENOTDIR;
  seen.Inode = facts.stx_ino;
  seen.Major = facts.stx_dev_major;
  seen.Minor = facts.stx_dev_minor;
  seen.Mount = facts.stx_mnt_id;
  seen.UniqueMount = (facts.stx_mask & kUniqueMountNumber) != 0;
  if (facts.stx_mask & STATX_BTIME) {
    seen.BornSeconds = facts.stx_btime.tv_sec;
    seen.BornNanoseconds = facts.stx_btime.tv_nsec;
  }
  seen.Handle = HandleOf(root);
  return 0;
}

std::shared_ptr<VolumeMount> VolumeMount::Bind(const FolderItem& root, const QString& name) {
  RequireObject(root, "volume root");
  std::shared_ptr<VolumeMount> mount(new VolumeMount(root, name));
  const QString shown = mount->_rootPath;
  const QByteArray path = QFile::encodeName(shown);
  mount->_confined = gConfinedWalks;
  // O_PATH is enough for statx and a file handle, and reads nothing.
  const HeldDescriptor found(::open(path.constData(), O_PATH | O_CLOEXEC));
  if (!found.IsValid()) throw CannotLook(shown, errno);
  if (const int error = LookAtRoot(found.Get(), gUniqueMountNumbers, mount->_seen); error == ENOTDIR)
    throw IOException(QStringLiteral("The volume \"%1\" is no folder.").arg(shown));
  else if (error != 0)
    throw CannotLook(shown, error);
  // The watch is set by the path: it must have found the folder just looked at.
  mount->_watch = gWatches ? MountWatch::Add(path) : -1;
  // A second open after the watch is set: a folder that changed between the first look and the
  // watch gives a different look, and binding fails.
  RootSeen after;
  const HeldDescriptor again(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  // A process with no descriptor left for the second look learns nothing of a change.
  if (!again.IsValid() && platform::OutOfDescriptors(errno)) throw CannotLook(shown, errno);
  if (!again.IsValid() || LookAtRoot(again.Get(), gUniqueMountNumbers, after) != 0 ||
      !(after == mount->_seen))
    throw IOException(QStringLiteral("The volume \"%1\" changed while it was being looked at.").arg(shown));
  // _tableId records which mount-table entry covers the canonical root now, so InTable can later
  // spot a mount made over it.
  mount->_canonicalRoot = QFileInfo(shown).canonicalFilePath();
  const VolumeListing listing = Volumes::Current();
  if (const auto top = MountTable::Covering(listing.Mounts.Entries, mount->_canonicalRoot))
    mount->_tableId = top->Id;
  if (!mount->InTable(listing)) throw IOException(QStringLiteral("\"%1\" is no mounted volume.").arg(shown));
  mount->ChooseGuard(found.Get());
  return mount;
}

// Without a number the kernel never gives again and without a watch, only the
// volume's own identity tells; a volume that holds none cannot be told from
// another, and is not bound.
void VolumeMount::ChooseGuard(int root) {
  // Preference order: unique mount number, then root watch, then the volume's own identity; only
  // the last reads anything on the device.
  if (_seen.UniqueMount) {
    _guard = Guard::UniqueMountNumber;
    return;
  }
  if (_watch >= 0) {
    _guard = Guard::RootWatch;
    return;
  }
  _guard = Guard::OwnIdentity;
  // The O_PATH descriptor cannot be read, so the same folder is reopened readable through it.
  const HeldDescriptor readable(::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable.IsValid()) throw CannotLook(_rootPath, errno);
  int error = 0;
  _identity = VolumeIdentity::Read(readable.Get(), _rootPath, _confined, error);
  if (error != 0) throw CannotLook(_rootPath, error);
  // A volume with no identity of its own is refused here instead of being bound.
  if (!_identity.Tells()) throw Unidentified(_name, _rootPath);
}

// A table that cannot be read tells nothing of the mounts: the device is
// still checked at each look.
bool VolumeMount::InTable(const VolumeListing& listing) const {
  if (listing.Mounts.Entries.isEmpty()) return true;
  // The listing must still show a volume at exactly this root path, and the topmost mount covering
  // it must be the one Bind recorded; a mount made over it since has another id.
  if (std::none_of(listing.Volumes.cbegin(), listing.Volumes.cend(),
                   [&](const VolumeInfo& v) { return v.MountPoint == _rootPath; }))
    return false;
  const auto top = MountTable::Covering(listing.Mounts.Entries, _canonicalRoot);
  return top && top->Id == _tableId;
}

// Caches the table check per listing generation under the mutex, so many looks against one listing
// compare the table only once.
bool VolumeMount::Listed(const VolumeListing& listing) const {
  const std::lock_guard lock(_tableMutex);
  if (_tableChecked != listing.Generation) {
    _inTable = InTable(listing);
    _tableChecked = listing.Generation;
  }
  return _inTable;
}

bool VolumeMount::Attached() const {
  if (_gone) return false;
  // A table that no longer lists it, or a watch that reports a change, marks it gone, and every
  // later call fails at once.
  if (Listed(Volumes::Current()) && (_watch < 0 || MountWatch::Intact(_watch))) return true;
  _gone = true;
  return false;
}

// Marks the volume gone before throwing, so each later OpenRoot fails without opening the folder.
void VolumeMount::Lose(const QString& shownPath) const {
  _gone = true;
  throw Gone(shownPath);
}

// The root folder's mount cannot be unmounted while it is held: it is held
// only for the one look. A process that has no descriptor left learns nothing
// of the device: the look fails, and the device stays.
HeldDescriptor VolumeMount::OpenRoot(const QString& shownPath) const {
  if (_gone || !Listed(Volumes::Kept())) Lose(shownPath);
  // Only the own-identity guard reads the root folder; the other guards need only statx and a
  // handle.
  const int how = _guard == Guard::OwnIdentity ? O_RDONLY : O_PATH;
  HeldDescriptor root(::open(QFile::encodeName(_rootPath).constData(), how | O_DIRECTORY | O_CLOEXEC));
  if (!root.IsValid() && platform::OutOfDescriptors(errno))
    throw RegularDeviceFile::Unreadable(shownPath, errno);
  RootSeen seen;
  // An open failure, a failed statx or any difference from Bind's look all count as the device
  // having gone.
  if (!root.IsValid() || LookAtRoot(root.Get(), _seen.UniqueMount, seen) != 0 || !(seen == _seen))
    Lose(shownPath);
  if (_guard == Guard::OwnIdentity) ConfirmIdentity(root.Get(), shownPath);
  return root;
}

void VolumeMount::ConfirmIdentity(int root, const QString& shownPath) const {
  VolumeIdentity::Look look;
  {
    const std::lock_guard lock(_identityMutex);
    // The lock serialises Confirm, which may rewrite the description it holds.
    look = _identity.Confirm(root, _rootPath, _confined);
  }
  // A look that failed for want of descriptors or memory tells nothing of the device.
  if (look.Found == VolumeIdentity::Seen::Unknown) throw RegularDeviceFile::Unreadable(shownPath, look.Error);
  if (look.Found == VolumeIdentity::Seen::Other) Lose(shownPath);
}

// Both held open, the root folder and what was found below it lie on one
// mount only if the kernel numbers their mounts alike: anything mounted
// inside the volume is another device.
VolumeMount::Located VolumeMount::Locate(const HeldDescriptor& root, const QStringList& parts,
                                         const QString& shownPath) const {
  // Walks parts from the held root with the confinement chosen at Bind; Named and the open Item
  // are separate results.
  Located located{BeneathFolder::Find(root.Get(), _rootPath, parts, _confined)};
  // Not found for want of a descriptor tells nothing of the file.
  if (!located.Found.Item.IsValid() && platform::OutOfDescriptors(located.Found.Error))
    throw RegularDeviceFile::Unreadable(shownPath, located.Found.Error);
  // Nothing open: Facts stay zeroed, and callers look only at Found.
  if (!located.Found.Item.IsValid()) return located;
  if (::statx(located.Found.Item.Get(), "", AT_EMPTY_PATH,
              STATX_TYPE | STATX_INO | STATX_SIZE | MountWanted(_seen.UniqueMount), &located.Facts) != 0)
    throw RegularDeviceFile::Unreadable(shownPath, errno);
  const struct statx& facts = located.Facts;
  // Example: a card mounted on a folder inside the volume has another mount id, so the whole
  // volume is marked gone, not just that path.
  if (facts.stx_mnt_id != _seen.Mount || facts.stx_dev_major != _seen.Major ||
      facts.stx_dev_minor != _seen.Minor)
    Lose(shownPath);
  return located;
}

void VolumeMount::Confirm(const QString& shownPath) const {
  // Checked after the walk, so a change during it is still caught; without a watch this does
  // nothing.
  if (_watch >= 0 && !MountWatch::Intact(_watch)) Lose(shownPath);
}

// Empty parts are skipped: "iPod::Music" gives parts ["", "Music"] after the volume name, and root
// /media/iPod yields /media/iPod/Music.
QString VolumeMount::NativePathOf(const QStringList& parts) const {
  QStringList path{_rootPath};
  for (const QString& part : parts)
    if (!part.isEmpty()) path << part;
  return path.join(QLatin1Char('/'));
}

FolderItem VolumeMount::Resolve(const QStringList& parts, const QString& shownPath) const {
  const HeldDescriptor root = OpenRoot(shownPath);
  const Located located = Locate(root, parts, shownPath);
  Confirm(shownPath);
  if (!located.Found.Named) return {};
  const QString& relative = located.Found.Relative;
  // A Relative of "." or empty is the root itself.
  return FolderItem(relative == QLatin1String(".") || relative.isEmpty()
                        ? _rootPath
                        : _rootPath + QLatin1Char('/') + relative);
}

VolumeMount::Looked VolumeMount::Look(const QStringList& parts, const QString& shownPath) const {
  const HeldDescriptor root = OpenRoot(shownPath);
  const Located located = Locate(root, parts, shownPath);
  Confirm(shownPath);
  // File stays empty when nothing was held open, even where the path is named.
  Looked looked{located.Found.Named, std::nullopt};
  if (located.Found.Item.IsValid()) looked.File = Facts{located.Facts.stx_mode, located.Facts.stx_size};
  return looked;
}

std::unique_ptr<RegularDeviceFile> VolumeMount::Open(const QStringList& parts,
                                                     const QString& shownPath) const {
  const HeldDescriptor root = OpenRoot(shownPath);
  const Located located = Locate(root, parts, shownPath);
  const BeneathFolder::Found& found = located.Found;
  // Unnamed gives null, which callers report as unresolved; named but not held open is unreadable,
  // with the walk's error.
  if (!found.Named) return nullptr;
  if (!found.Item.IsValid()) throw RegularDeviceFile::Unreadable(shownPath, found.Error);
  if (!S_ISREG(located.Facts.stx_mode))
    throw RegularDeviceFile::NotRegular(shownPath, located.Facts.stx_mode);
  HeldDescriptor file(BeneathFolder::OpenForReading(found, root.Get(), _rootPath, _confined));
  if (!file.IsValid()) throw RegularDeviceFile::Unreadable(shownPath, errno);
  struct statx opened {};
  // The facts of what was actually opened, compared next with what the walk found.
  if (::statx(file.Get(), "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_SIZE, &opened) != 0)
    throw RegularDeviceFile::Unreadable(shownPath, errno);
  // Reopened by its name where the kernel has no /proc: something else may stand there by now.
  if (!S_ISREG(opened.stx_mode) || opened.stx_ino != located.Facts.stx_ino ||
      opened.stx_dev_major != located.Facts.stx_dev_major ||
      opened.stx_dev_minor != located.Facts.stx_dev_minor)
    throw IOException(QStringLiteral("\"%1\" changed while it was being opened.").arg(shownPath));
  // The watch is checked once the file is open, so a change before that point is still caught.
  Confirm(shownPath);
  return std::make_unique<RegularDeviceFile>(std::move(file), opened.stx_size,
                                             _rootPath + QLatin1Char('/') + found.Relative, shownPath);
}
