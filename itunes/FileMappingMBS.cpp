/*
 * Maps from offset 0 through QFile::map; the file is opened on the first OpenFileMapping and
 * closed by CloseFileMapping, which the destructor calls.
 */
#include "FileMappingMBS.h"

FileMappingMBS::FileMappingMBS(const FolderItem& file, bool writeable)
    : _file(file.NativePath()), _writeable(writeable) {}

FileMappingMBS::~FileMappingMBS() {
  CloseFileMapping();
}

bool FileMappingMBS::OpenFileMapping(std::int64_t size) {
  // An existing mapping is kept, whatever size is asked.
  if (_data) return true;
  if (!_file.isOpen() && !_file.open(_writeable ? QIODevice::ReadWrite : QIODevice::ReadOnly)) return false;
  const std::int64_t length = size > 0 ? size : _file.size();
  // A size beyond the file's is refused.
  if (length <= 0 || length > _file.size()) return false;
  _data = _file.map(0, length, QFileDevice::NoOptions);
  if (!_data) return false;
  _length = length;
  return true;
}

void FileMappingMBS::CloseFile() {
  // The mapping stays valid after the descriptor is closed.
  if (!_data) _file.close();
}

void FileMappingMBS::CloseFileMapping() {
  if (_data) _file.unmap(_data);
  _data = nullptr;
  _length = 0;
  _file.close();
}
