#pragma once
// What a block device has written, as the kernel counts it: the sectors
// written of /sys/dev/block/MAJ:MIN/stat. A disk whose count moves is at work
// even while one call to it waits long (a slow stick writing a large file
// back). Found from a folder on the disk: the device its file system names,
// or, for a driver in user space over a block device (fuseblk: NTFS, exFAT),
// the device its mount names as its source. A folder on no block device
// (tmpfs, a FUSE file system over a folder, a network share) has none.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

class BlockDeviceActivity {
public:
  BlockDeviceActivity() = default;

  // Of the disk that holds `folder`, or the nearest folder above it that
  // stands: this asks the disk, never a call for the window's thread. Invalid
  // where the disk is no block device.
  static BlockDeviceActivity Of(const QString& folder);
  bool IsValid() const { return !_statFile.isEmpty(); }

  // The sectors written since the device appeared; nothing when they cannot
  // be read. Reads the kernel's counters only, whatever the disk does.
  std::optional<std::uint64_t> WrittenSectors() const;
  // The sectors written that a stat file's text tells.
  static std::optional<std::uint64_t> WrittenSectorsIn(const QByteArray& stat);

private:
  explicit BlockDeviceActivity(QByteArray statFile) : _statFile(std::move(statFile)) {}

  QByteArray _statFile;
};
