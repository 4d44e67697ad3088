/*
 * Reads the thumbnail file list: its header gives a child count, then that many file records
 * follow and are kept in order. Its section size is the header plus the size of every file.
 */
#include "IThmbFileList.h"

#include "IThmbFile.h"

#include <BinaryStream.h>

void IThmbFileList::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  if (!ReadRecordStart(device, stream, QStringLiteral("mhlf"))) return;
  const std::int32_t count = stream.ReadInt32();
  ReadToHeaderEnd(stream);
  ReadChildren(count, stream, "mhif", [&] {
    auto file = std::make_shared<IThmbFile>();
    file->Read(device, stream);
    _childSections.push_back(file);
    return file->HeaderPassed();
  });
}

std::int32_t IThmbFileList::GetSectionSize() {
  std::int64_t size = _headerSize;
  for (const auto& file : _childSections) {
    size += file->GetSectionSize();
    platform::Yield();
  }
  return static_cast<std::int32_t>(size);
}
