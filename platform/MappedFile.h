#pragma once
// A local file mapped read-only into memory for the life of the object: every
// reader shares one mapping, with no open, measure or read call per use. Only
// for files this program made itself (local copies): a file that another
// process shortened meanwhile would end the program when its lost pages were read.

#include "FolderItem.h"

#include <QByteArray>
#include <cstdint>
#include <memory>

class MappedFile {
public:
  // Raises IOException when the file cannot be opened or mapped.
  static std::shared_ptr<const MappedFile> Open(const FolderItem& file);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const char* Data() const { return _data; }
  std::int64_t Size() const { return _size; }
  const FolderItem& File() const { return _file; }

  // Up to `count` bytes from `offset`, copied: fewer at the end, none past it.
  QByteArray Copy(std::int64_t offset, std::int64_t count) const;
  // The same bytes without a copy; valid only while this object lives.
  QByteArray View(std::int64_t offset, std::int64_t count) const;

private:
  MappedFile(FolderItem file, const char* data, std::int64_t size);
  std::int64_t Clamp(std::int64_t offset, std::int64_t& count) const;

  FolderItem _file;
  const char* _data = nullptr;
  std::int64_t _size = 0;
};
