#pragma once
// One device's thumbnail files, opened for every rendition that reads them and
// never further than the database's renditions reach into them. A mounted
// volume's file is read where it is: opened while something reads it, and
// closed once nothing does, so the device is never held busy. A phone's file
// (and any file a caller asks a local copy of) is copied at most once per
// device object into "Temp", and opened and shared the same way: however many
// files a device holds, only those read are open. A copy serves another device
// object of the run only when it is the copy of the very file that object
// finds on the device: the same serial number, and the same length and time
// of last change of the device file (a phone synced elsewhere meanwhile has
// other pictures under the same names). Any other copy, and every copy of a
// device without a serial number, is this device object's own.
//
// Callers on any thread may ask at the same time: one opens or makes the copy,
// the others wait for it (cooperatively on the window's thread, where a fiber's
// wait notice hears when the wait lasts, as of the device; blocking on their
// own), and a file that was refused or whose copy failed is not tried again for
// every photo: its failure is reported again (not when the process had no
// descriptor left: that passes).

#include <DeviceFiles.h>
#include <FolderHandle.h>
#include <FolderItem.h>
#include <QHash>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class ImageList;
class RuntimeException;
class ReadOnlyFile;
class iPodImageFormat;

class ThumbnailFiles {
public:
  ThumbnailFiles();

  // Notes how far each rendition of `images` reaches into its thumbnail file.
  void NoteReaches(ImageList& images);

  // The local copy of `format`'s thumbnail file, made when missing.
  // IOException (or NilObjectException) when it cannot be made.
  FolderItem LocalCopy(const iPodImageFormat& format);
  // `format`'s thumbnail file opened for reading: the device file itself
  // where the device reads in place, else the local copy.
  std::shared_ptr<const ReadOnlyFile> Open(const iPodImageFormat& format);

private:
  struct File;
  std::shared_ptr<File> FileOf(const iPodImageFormat& format);
  std::shared_ptr<File> Ready(const iPodImageFormat& format);
  std::shared_ptr<const ReadOnlyFile> InPlace(const iPodImageFormat& format, File& file);
  void Refuse(File& file, const RuntimeException& failure);
  FolderItem Provide(const iPodImageFormat& format, const QString& name, std::uint64_t reach) const;
  FolderItem LocalPathOf(const QString& serialNumber, const QString& name,
                         const std::optional<DeviceFiles::FileStamp>& stamp) const;
  static FolderHandle Copy(const FolderItem& local, std::uint64_t reach, const iPodImageFormat& format);
  void AwaitOther(std::unique_lock<std::mutex>& lock, const File& file);
  static std::uint64_t ReachOf(const iPodImageFormat& format);

  const QString _ownFolder; // the folder of this device object's own copies, in its device's folder

  std::mutex _mutex;
  std::condition_variable _changed;
  QHash<QString, std::uint64_t> _reaches;        // by database path: the farthest byte used
  QHash<QString, std::shared_ptr<File>> _byPath; // by database path
  QHash<QString, std::shared_ptr<File>> _byName; // by local name: paths that clean alike share one copy
};
