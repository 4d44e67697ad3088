#include "VolumeMount.h"

#include "MountWatch.h"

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

constexpr unsigned kWanted = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MNT_ID;

bool LookAt(int folder, const char* path, int flags, struct statx& facts) {
  return ::statx(folder, path, flags, kWanted, &facts) == 0;
}

bool SameThing(const struct statx& a, const struct statx& b) {
  return a.stx_ino == b.stx_ino && a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor &&
         a.stx_mnt_id == b.stx_mnt_id;
}

QString ErrorText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

VolumeMount::VolumeMount(FolderItem root, QString name) : _root(std::move(root)), _name(std::move(name)) {}

VolumeMount::~VolumeMount() {
  if (_watch >= 0) MountWatch::Remove(_watch);
}

IOException VolumeMount::Gone(const QString& shownPath) {
  return IOException(QStringLiteral("Cannot read \"%1\": the device was disconnected.").arg(shownPath),
                     ENODEV);
}

std::shared_ptr<VolumeMount> VolumeMount::Bind(const FolderItem& root, const QString& name) {
  RequireObject(root, "volume root");
  std::shared_ptr<VolumeMount> mount(new VolumeMount(root, name));
  const QString shown = root.NativePath();
  const QByteArray path = QFile::encodeName(shown);
  struct statx before {};
  struct statx after {};
  if (!LookAt(AT_FDCWD, path.constData(), 0, before))
    throw IOException(QStringLiteral("Cannot look at the volume \"%1\": %2").arg(shown, ErrorText(errno)),
                      errno);
  if (!S_ISDIR(before.stx_mode))
    throw IOException(QStringLiteral("The volume \"%1\" is no folder.").arg(shown));
  // The watch is set by the path: it must have found the folder just looked at.
  mount->_watch = MountWatch::Add(path);
  if (!LookAt(AT_FDCWD, path.constData(), 0, after) || !SameThing(before, after))
    throw IOException(QStringLiteral("The volume \"%1\" changed while it was being looked at.").arg(shown));
  mount->_knowsMount = (before.stx_mask & STATX_MNT_ID) != 0;
  mount->_mountId = before.stx_mnt_id;
  mount->_rootInode = before.stx_ino;
  mount->_major = before.stx_dev_major;
  mount->_minor = before.stx_dev_minor;
  mount->_canonicalRoot = QFileInfo(shown).canonicalFilePath();
  const QList<MountEntry> mounts = MountTable::ReadCurrent();
  if (const auto top = MountTable::Covering(mounts, mount->_canonicalRoot)) mount->_tableId = top->Id;
  if (!mount->InTable(mounts)) throw IOException(QStringLiteral("\"%1\" is no mounted volume.").arg(shown));
  return mount;
}

// A table that cannot be read tells nothing of the mounts: the opened files
// are still checked one by one.
bool VolumeMount::InTable(const QList<MountEntry>& mounts) const {
  if (mounts.isEmpty()) return true;
  const QString folder = _root.NativePath();
  const QList<VolumeInfo> volumes = Volumes::FromMounts(mounts);
  if (std::none_of(volumes.cbegin(), volumes.cend(),
                   [&](const VolumeInfo& v) { return v.MountPoint == folder; }))
    return false;
  const auto top = MountTable::Covering(mounts, _canonicalRoot);
  return top && top->Id == _tableId;
}

bool VolumeMount::Attached() const {
  if (_gone) return false;
  const bool watched = _watch < 0 || MountWatch::Intact(_watch);
  if (watched && InTable(MountTable::ReadCurrent())) return true;
  _gone = true;
  return false;
}

// The table cannot tell a registered folder made anew, nor can the watch while
// files in it are open: the root's inode does.
FolderItem VolumeMount::Resolve(const QStringList& parts, const QString& shownPath) const {
  if (!Attached()) throw Gone(shownPath);
  struct statx root {};
  if (!LookAt(AT_FDCWD, QFile::encodeName(_root.NativePath()).constData(), 0, root) ||
      root.stx_ino != _rootInode)
    Lose(shownPath);
  Verify(root, shownPath);
  return Volumes::ResolveInside(_root, parts);
}

void VolumeMount::Lose(const QString& shownPath) const {
  _gone = true;
  throw Gone(shownPath);
}

// The kernel's number of a mount is given to another only once the mount has
// ended and nothing holds it; the watch tells when its file system has ended.
void VolumeMount::Verify(const struct statx& facts, const QString& shownPath) const {
  const bool sameMount = !_knowsMount || !(facts.stx_mask & STATX_MNT_ID) || facts.stx_mnt_id == _mountId;
  const bool sameDevice = facts.stx_dev_major == _major && facts.stx_dev_minor == _minor;
  if (!sameMount || !sameDevice || (_watch >= 0 && !MountWatch::Intact(_watch))) Lose(shownPath);
}

void VolumeMount::Check(int descriptor, const QString& shownPath) const {
  struct statx facts {};
  if (!LookAt(descriptor, "", AT_EMPTY_PATH, facts))
    throw IOException(QStringLiteral("Cannot read \"%1\": %2").arg(shownPath, ErrorText(errno)), errno);
  Verify(facts, shownPath);
}

std::optional<VolumeMount::Facts> VolumeMount::Look(const FolderItem& item, const QString& shownPath) const {
  struct statx facts {};
  if (!LookAt(AT_FDCWD, QFile::encodeName(item.NativePath()).constData(), 0, facts)) return std::nullopt;
  Verify(facts, shownPath);
  return Facts{facts.stx_mode, facts.stx_size};
}
