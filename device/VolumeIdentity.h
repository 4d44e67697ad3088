#pragma once
// What a volume holds of its own identity, for telling it from another file
// system mounted at its folder after it: the kernel gives the newcomer the
// mount number, the device number and the root folder's inode of the one
// that went (two ext2 images mounted one after the other at one folder show
// 105, 7:0 and 2 both times), but not what the file system and the device
// carry within. Read through the root folder, without privileges: the file
// system's UUID where the kernel tells it (6.5 and later), a FAT volume's
// serial number, the id that ext2/3/4 and btrfs make of their UUID; and an
// iPod's own description of itself (DeviceDescription). The file system's
// ids are asked again at each look (a few calls, no file read); the
// description is read once and then only looked at.

#include "DeviceDescription.h"

#include <QByteArray>
#include <QString>

class VolumeIdentity {
public:
  using Seen = DeviceDescription::Seen;
  using Look = DeviceDescription::Look;

  // The identity of the volume whose root folder is held open (not O_PATH) as
  // `root`, opened at `rootPath`; `confined` as for BeneathFolder::Find.
  // Error (out of descriptors or memory) when it could not be read whole.
  static VolumeIdentity Read(int root, const QString& rootPath, bool confined, int& error);

  // True when it holds something that another file system or another iPod
  // would not: without it, two volumes cannot be told apart.
  bool Tells() const { return !_fileSystem.isEmpty() || !_description.Names().isEmpty(); }
  // The same identity: the same file system's ids, and a description that
  // names the same device.
  bool operator==(const VolumeIdentity& other) const;

  // Whether the volume at `root` (held as for Read) still has this identity.
  // Not thread-safe: it takes in a description rewritten with the same names.
  Look Confirm(int root, const QString& rootPath, bool confined);

private:
  // The file system's part, as the kernel tells it now.
  void ReadFileSystem(int root);

  QByteArray _fileSystem; // what the file system carries
  QByteArray _kind;       // its type and the id the kernel gives it, which may be the device's number
  DeviceDescription _description;
};
