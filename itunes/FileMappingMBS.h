#pragma once
// A read-only (or writable) memory mapping of a whole file.

#include <FolderItem.h>
#include <QFile>
#include <cstdint>

class FileMappingMBS {
public:
  FileMappingMBS(const FolderItem& file, bool writeable);
  ~FileMappingMBS();
  FileMappingMBS(const FileMappingMBS&) = delete;
  FileMappingMBS& operator=(const FileMappingMBS&) = delete;

  // Maps the file; a size of 0 maps all of it. False when the file cannot be
  // opened or mapped (an empty file cannot be).
  bool OpenFileMapping(std::int64_t size);
  void CloseFile();
  void CloseFileMapping();

  bool IsOpen() const { return _data != nullptr; }
  const uchar* Data() const { return _data; }
  std::int64_t Length() const { return _length; }

private:
  QFile _file;
  bool _writeable = false;
  uchar* _data = nullptr;
  std::int64_t _length = 0;
};
