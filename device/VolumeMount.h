#pragma once
// The mount an iPod's volume was found on, kept for the life of its device.
// Every file of the device is reached from the volume's folder, never by the
// volume's name, and each look at the device first checks that the folder
// still holds what was found there, then that what it found lies on that
// very mount. Once the mount has gone, or another file system stands at the
// folder, the device is gone for good: a volume plugged in again is a new
// device.
//
// What tells the mount found from another mounted at its folder after it:
// the number the kernel gives each mount and never gives again (Linux 6.8);
// else a watch on the root folder that tells when its file system has ended
// (the other numbers, the mount's, the device's and the root folder's inode,
// are given again to the next file system); else what the volume holds of its
// own identity (VolumeIdentity), asked again at each look. Where none of them
// can be had, the volume cannot be told from another: it is not bound, and
// the user is told so and what would let it be (Unidentified).
//
// A look at a file needs no mount table: the root folder reopened by its path
// and found to be the one bound, on its mount, with its watch intact or its
// identity unchanged, is the volume; the volume table is taken as last read,
// for the folders that leave it without a mount change (registered ones).
// Only Attached reads the table again, once per change however many callers
// ask, so a burst of mount changes costs the opens of a copy nothing.

#include "UnidentifiedVolume.h"
#include "VolumeIdentity.h"

#include <Exceptions.h>
#include <FolderItem.h>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class HeldDescriptor;
class RegularDeviceFile;
struct VolumeListing;
namespace BeneathFolder {
struct Found;
}

class VolumeMount {
public:
  // What a look at a file of the volume found.
  struct Facts {
    unsigned Mode = 0; // st_mode bits
    std::uint64_t Size = 0;
  };
  // What a look at a device path found: whether the path names an item at
  // all, and the facts of the file there (nothing when none stands there).
  struct Looked {
    bool Named = false;
    std::optional<Facts> File;
  };
  // What tells this mount from another file system at its folder.
  enum class Guard { UniqueMountNumber, RootWatch, OwnIdentity };
  // The kernel's facilities the binding uses; tests pretend an older kernel,
  // or one that gives no inotify instance where they cannot make it refuse.
  struct Kernel {
    bool UniqueMountNumbers = true; // statx's STATX_MNT_ID_UNIQUE, 6.8
    bool ConfinedWalks = true;      // openat2's RESOLVE_BENEATH, 5.6
    bool Watches = true;            // inotify
  };
  static void PretendKernel(Kernel kernel);

  // Binds to the volume at `root`, as it stands now, under the name `name`.
  // Raises IOException when `root` is no volume of the table or cannot be
  // looked at, and Unidentified when nothing can tell it from another.
  static std::shared_ptr<VolumeMount> Bind(const FolderItem& root, const QString& name);
  ~VolumeMount();
  VolumeMount(const VolumeMount&) = delete;
  VolumeMount& operator=(const VolumeMount&) = delete;

  const FolderItem& Root() const { return _root; }
  const QString& Name() const { return _name; }
  Guard GuardedBy() const { return _guard; }
  // True when a watch on the root folder tells when its file system ends.
  bool Watched() const { return _watch >= 0; }
  // True when this kernel gives every mount a number of its own (6.8).
  static bool KernelNumbersMountsUniquely();

  // False once the device is known to be gone: its folder left the volume
  // table or another mount stands on top there, its watch tells that its file
  // system has ended, or a look found it gone. The device is not touched (only
  // the mount table, read when it changes, and the watch), so a dead device
  // cannot stall the caller.
  bool Attached() const;

  // The path of the computer that `parts` name below the root, for messages.
  QString NativePathOf(const QStringList& parts) const;
  // The item at `parts` below the root (a nil item when they name none).
  // Each raises the refusal of `shownPath` when the device is gone.
  FolderItem Resolve(const QStringList& parts, const QString& shownPath) const;
  // The regular file at `parts`, opened and checked to lie on the mount
  // found; null when they name no item. IOException when it cannot be read.
  std::unique_ptr<RegularDeviceFile> Open(const QStringList& parts, const QString& shownPath) const;
  // The file at `parts` (a link at their end is the link itself).
  Looked Look(const QStringList& parts, const QString& shownPath) const;

  // "Cannot read "<shownPath>": the device was disconnected."
  static IOException Gone(const QString& shownPath);
  // The volume `name` at `folder` cannot be told from another volume mounted
  // there later: what is missing, and what the user can do.
  static UnidentifiedVolume Unidentified(const QString& name, const QString& folder);

private:
  // What the root folder was found to be: the folder (its inode, its birth,
  // the file system's handle of it, which changes when an inode number is
  // given to a new folder) on its mount.
  struct RootSeen {
    std::uint64_t Inode = 0;
    std::uint32_t Major = 0, Minor = 0;
    std::uint64_t Mount = 0;
    bool UniqueMount = false;
    std::int64_t BornSeconds = -1;
    std::uint32_t BornNanoseconds = 0;
    QByteArray Handle;
    bool operator==(const RootSeen&) const = default;
  };
  // A file found below the root and its facts.
  struct Located;

  VolumeMount(FolderItem root, QString name);
  // 0, or why the folder held as `root` could not be looked at (ENOTDIR: no folder).
  static int LookAtRoot(int root, bool uniqueMount, RootSeen& seen);
  static IOException CannotLook(const QString& shown, int error);
  void ChooseGuard(int root);
  bool InTable(const VolumeListing& listing) const;
  // InTable, kept for the listing's generation.
  bool Listed(const VolumeListing& listing) const;
  // The root folder, checked to be the one found; raises Gone.
  HeldDescriptor OpenRoot(const QString& shownPath) const;
  // Raises Gone when the volume at `root` has another identity.
  void ConfirmIdentity(int root, const QString& shownPath) const;
  Located Locate(const HeldDescriptor& root, const QStringList& parts, const QString& shownPath) const;
  // Raises Gone when the watch tells that the file system has ended since.
  void Confirm(const QString& shownPath) const;
  [[noreturn]] void Lose(const QString& shownPath) const;

  FolderItem _root;
  QString _name;
  QString _rootPath;
  QString _canonicalRoot;     // where the mount table finds it
  std::int64_t _tableId = -1; // the mount on top there, as the table numbers it
  RootSeen _seen;
  int _watch = -1;
  Guard _guard = Guard::OwnIdentity;
  bool _confined = true;
  // Looked at by one open at a time: it takes in what a rewrite of the
  // device's description leaves as it was.
  mutable std::mutex _identityMutex;
  mutable VolumeIdentity _identity;
  mutable std::atomic<bool> _gone{false};
  // The answer of InTable for the last volume listing looked at.
  mutable std::mutex _tableMutex;
  mutable std::uint64_t _tableChecked = 0;
  mutable bool _inTable = false;
};
