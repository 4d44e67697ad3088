#pragma once
// The local copies of one device's thumbnail files. Each is copied at most once
// per device object, no further than the database's renditions reach into it,
// into the device's own folder of "Temp"; then it is mapped into memory once
// and shared by every rendition that reads it. Callers on any thread may ask
// at the same time: one makes the copy, the others wait for it (cooperatively
// on the GUI thread, blocking on their own), and a copy that failed is not
// tried again for every photo: its failure is reported again.

#include <FolderItem.h>
#include <QHash>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class ImageList;
class MappedFile;
class iPodImageFormat;

class ThumbnailFiles {
public:
  // Notes how far each rendition of `images` reaches into its thumbnail file.
  void NoteReaches(ImageList& images);

  // The local copy of `format`'s thumbnail file, made when missing.
  // IOException (or NilObjectException) when it cannot be made.
  FolderItem LocalCopy(const iPodImageFormat& format);
  // The same copy, mapped into memory once and shared.
  std::shared_ptr<const MappedFile> Open(const iPodImageFormat& format);

private:
  struct File;
  std::shared_ptr<File> FileOf(const iPodImageFormat& format);
  std::shared_ptr<File> Ready(const iPodImageFormat& format);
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
