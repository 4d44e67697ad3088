#pragma once
// One device's thumbnail files, opened for every rendition that reads them and
// never further than the database's renditions reach into them. A mounted
// volume's file is read where it is: opened while something reads it, and
// closed once nothing does, so the device is never held busy. A phone's file
// (and any file a caller asks a local copy of) is copied at most once per
// device object into the device's own folder of "Temp", and opened and shared
// the same way: however many files a device holds, only those read are open. Callers on any thread may ask at
// the same time: one opens or makes the copy, the others wait for it (cooperatively on the GUI thread,
// blocking on their own), and a file that was refused or whose copy failed is not tried again for every
// photo: its failure is reported again (not when the process had no descriptor left: that passes).

#include <FolderItem.h>
#include <QHash>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class ImageList;
class RuntimeException;
class ReadOnlyFile;
class iPodImageFormat;

class ThumbnailFiles {
public:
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
  void Copy(const FolderItem& local, std::uint64_t reach, const iPodImageFormat& format);
  void AwaitOther(std::unique_lock<std::mutex>& lock, const File& file);
  static FolderItem LocalPathOf(const iPodImageFormat& format);
  static std::uint64_t ReachOf(const iPodImageFormat& format);

  std::mutex _mutex;
  std::condition_variable _changed;
  QHash<QString, std::uint64_t> _reaches;         // by database path: the farthest byte used
  QHash<QString, std::shared_ptr<File>> _byPath;  // by database path
  QHash<QString, std::shared_ptr<File>> _byLocal; // by local path: paths that clean alike share one copy
};
