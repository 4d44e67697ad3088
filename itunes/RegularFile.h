#pragma once
// A track's file opened for reading only when it is a regular file: a FIFO, a
// device node or a folder that a library names is never read (opening one
// could block, or read without end).

#include <FolderItem.h>
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <memory>

class RegularFile {
public:
  // IOException naming the file when it is missing, is no regular file or
  // cannot be opened.
  explicit RegularFile(const FolderItem& file);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // True when `file` names a regular file, after symbolic links.
  static bool Is(const FolderItem& file);

  const QString& Path() const { return _path; }
  std::int64_t Length() const { return _length; }
  // Up to `count` bytes from `position`, fewer at the end of the file;
  // IOException on a read error.
  QByteArray ReadAt(std::int64_t position, std::int64_t count) const;
  // The same into a buffer; the number of bytes read.
  std::int64_t ReadAt(std::int64_t position, char* into, std::int64_t count) const;
  // The file as a sequential-and-seekable device that owns the descriptor;
  // this object is closed afterwards.
  std::unique_ptr<QIODevice> TakeDevice();

private:
  int _fd = -1;
  QString _path;
  std::int64_t _length = 0;
};
