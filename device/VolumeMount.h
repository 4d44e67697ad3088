#pragma once
// The mount an iPod's volume was found on, kept for the life of its device:
// the volume's folder and what stood there (the kernel's number of the mount,
// the file system's device number and the root folder's inode, and a watch on
// that folder that tells when the file system ends). Every file of the device
// is reached from this folder, never by the volume's name, and what is opened
// is checked to lie on this very mount. Once the mount has gone, or another
// file system stands at the folder, the device is gone for good: a volume
// plugged in again is a new device.

#include <Exceptions.h>
#include <FolderItem.h>
#include <MountTable.h>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

struct statx;

class VolumeMount {
public:
  // What a look at a file of the volume found.
  struct Facts {
    unsigned Mode = 0; // st_mode bits
    std::uint64_t Size = 0;
  };

  // Binds to the volume at `root`, as it stands now, under the name `name`.
  // Raises IOException when `root` is no volume of the table or cannot be looked at.
  static std::shared_ptr<VolumeMount> Bind(const FolderItem& root, const QString& name);
  ~VolumeMount();
  VolumeMount(const VolumeMount&) = delete;
  VolumeMount& operator=(const VolumeMount&) = delete;

  const FolderItem& Root() const { return _root; }
  const QString& Name() const { return _name; }

  // True while the volume's folder is in the volume table with the mount found
  // on top, and its file system has not ended. Only the mount table is read,
  // so a dead device cannot stall the caller.
  bool Attached() const;

  // The item at `parts` below the root (see Volumes::ResolveInside); nil when
  // they name none. Raises the refusal of `shownPath` when the device is gone,
  // and when the root folder is no longer the one found.
  FolderItem Resolve(const QStringList& parts, const QString& shownPath) const;
  // Raises the refusal of `shownPath`, and the device is gone from then on,
  // unless the file open as `descriptor` lies on the mount found.
  void Check(int descriptor, const QString& shownPath) const;
  // The facts of the file at `item` (links followed), checked the same way;
  // nothing when no file stands there.
  std::optional<Facts> Look(const FolderItem& item, const QString& shownPath) const;

  // "Cannot read "<shownPath>": the device was disconnected."
  static IOException Gone(const QString& shownPath);

private:
  VolumeMount(FolderItem root, QString name);
  bool InTable(const QList<MountEntry>& mounts) const;
  void Verify(const struct statx& facts, const QString& shownPath) const;
  [[noreturn]] void Lose(const QString& shownPath) const;

  FolderItem _root;
  QString _name;
  QString _canonicalRoot;     // where the mount table finds it
  std::int64_t _tableId = -1; // the mount on top there, as the table numbers it
  std::uint64_t _mountId = 0; // the same, as the kernel tells of an open file
  bool _knowsMount = false;   // kernels before 5.8 tell no mount of a file
  std::uint64_t _rootInode = 0;
  std::uint32_t _major = 0, _minor = 0;
  int _watch = -1;
  mutable std::atomic<bool> _gone{false};
};
