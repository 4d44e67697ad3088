#pragma once
// A local file being written under a temporary name in its folder: it stands
// under its final name, replacing what was there, only once Commit is called,
// and is removed when it is dropped before. Not synced to the disk: it holds a
// copy of a device file that can be made again, never the user's only data.

#include <FolderItem.h>
#include <QTemporaryFile>

class PartialFile {
public:
  // Raises IOException when the temporary file cannot be made.
  explicit PartialFile(const FolderItem& target);
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  int Descriptor() const { return _file.handle(); }
  // False when not all of it was written (the file's error says why).
  bool Write(const char* data, qint64 size);
  QString ErrorString() const { return _file.errorString(); }
  // Raises IOException when it cannot take its final name.
  void Commit();

private:
  FolderItem _target;
  QTemporaryFile _file;
};
