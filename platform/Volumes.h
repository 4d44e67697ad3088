#pragma once
// The volume table: the file systems mounted below the media roots (/media,
// /run/media, /mnt) plus folders a test registers. A volume's name is the last
// part of its mount point with any ":" shown as "/", made unique with " 2",
// " 3"… in table order when it first appears; it keeps that name for as long as
// it stays mounted, and a name still held is never given to another volume, so
// the going of one never renames the others. Its root folder item's
// AbsolutePath is "Name:". Paths in the volume notation "Name:a:b:" resolve
// through this table, component by component and ignoring case (iPods do), and
// never leave the volume.

#include "FolderItem.h"
#include "MountTable.h"

#include <QList>
#include <QString>
#include <QStringList>

struct VolumeInfo {
  QString Name;
  QString MountPoint;
  bool operator==(const VolumeInfo&) const = default;
};

// The volumes as one look found them, with the mount table they came from.
// `Generation` grows whenever the list is made again, which is only after
// the mount table, the media roots, the registered folders or the names held
// have changed: what a caller works out from one listing holds until then.
struct VolumeListing {
  std::uint64_t Generation = 0;
  QList<VolumeInfo> Volumes;
  MountSnapshot Mounts;
};

namespace Volumes {

// The current volumes, in mount-table order followed by registered folders.
QList<VolumeInfo> List();
VolumeListing Current();
// The same from the mount table as last read (MountTable::Kept), with the
// registered folders and the names as they are now.
VolumeListing Kept();
// The volumes that `mounts`, the current mount table, (plus the registered
// folders) give, without touching the disk. The names of the volumes it no
// longer holds are free from now on.
QList<VolumeInfo> FromMounts(const QList<MountEntry>& mounts);

int Count();
FolderItem Item(int index);                 // the root folder item of volume `index`; nil when out of range
FolderItem Root(const QString& volumeName); // nil when no such volume

// Resolves "Name:a:b" (":"-separated, first part the volume name). Empty parts
// are skipped; "." and ".." make it fail. The last part may be missing on disk,
// the ones before must be existing folders. Nil when it cannot be resolved or the
// result (symbolic links followed) lies outside the volume.
FolderItem Resolve(const QString& macPath);
// The same walk from `root` through `parts` (folder and file names, in order).
FolderItem ResolveInside(const FolderItem& root, const QStringList& parts);

// The "Name:a:b" text of a local path, or empty when it lies on no volume.
QString MacPathOf(const QString& nativePath, bool isFolder);

// Media roots whose direct children (/run/media: grandchildren) are volumes.
QStringList MediaRoots();
void SetMediaRoots(const QStringList& roots); // tests
// A local folder that counts as a mounted volume (tests and development).
void Register(const QString& mountPoint);
void Unregister(const QString& mountPoint);
void ClearRegistered();

} // namespace Volumes
