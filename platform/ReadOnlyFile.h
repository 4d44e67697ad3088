#pragma once
// A local regular file opened once for reading at any offset, from any thread:
// each read is one positional read of its own, so readers share the open file
// without sharing a position. Nothing is mapped into memory: a file that
// another process shortens meanwhile only reads short, it cannot end the
// program as a lost page of a mapping would.

#include "FolderItem.h"

#include <QByteArray>
#include <cstdint>
#include <memory>

class ReadOnlyFile {
public:
  // Raises IOException when the file cannot be opened or is no regular file;
  // the open never waits (a named pipe without a writer would wait forever).
  static std::shared_ptr<const ReadOnlyFile> Open(const FolderItem& file);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // The length when it was opened.
  std::int64_t Size() const { return _size; }
  const FolderItem& File() const { return _file; }

  // Up to `count` bytes from `offset`: fewer where the file ends, none past it.
  // Raises IOException when the read fails.
  QByteArray Read(std::int64_t offset, std::int64_t count) const;

private:
  ReadOnlyFile(FolderItem file, int descriptor, std::int64_t size);

  FolderItem _file;
  int _descriptor = -1;
  std::int64_t _size = 0;
};
