#pragma once
// What a volume holds of its own identity, for telling it from another file
// system mounted at its folder after it: the kernel gives the newcomer the
// mount number, the device number and the root folder's inode of the one
// that went (two ext2 images mounted one after the other at one folder show
// 105, 7:0 and 2 both times), but not what the file system and the device
// carry within. Read through the root folder, without privileges: the file
// system's UUID where the kernel tells it (6.5 and later), a FAT volume's
// serial number, the id that ext2/3/4 and btrfs make of their UUID; and an
// iPod's own description of itself (iPod_Control/Device/SysInfo and
// SysInfoExtended, which hold its serial number).

#include <QByteArray>
#include <QString>

class VolumeIdentity {
public:
  // The identity of the volume whose root folder is held open (not O_PATH) as
  // `root`, opened at `rootPath`; `confined` as for BeneathFolder::Find.
  static VolumeIdentity Read(int root, const QString& rootPath, bool confined);

  // True when it holds something that another file system or another iPod
  // would not: without it, two volumes cannot be told apart.
  bool Tells() const { return !_fileSystem.isEmpty() || !_device.isEmpty(); }
  bool operator==(const VolumeIdentity&) const = default;

private:
  QByteArray _fileSystem; // what the file system carries
  QByteArray _kind;       // its type and the id the kernel gives it, which may be the device's number
  QByteArray _device;     // the iPod's description of itself
};
