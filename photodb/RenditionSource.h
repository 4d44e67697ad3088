#pragma once
// Where the bytes of one stored rendition lie: a range of the opened local copy
// of its thumbnail file. Reading it is one positional read, so any thread may
// read it while others read the same file.

#include <QByteArray>
#include <ReadOnlyFile.h>
#include <cstdint>
#include <memory>

struct RenditionSource {
  std::shared_ptr<const ReadOnlyFile> File;
  std::int64_t Offset = 0;
  std::int64_t Length = 0; // at most: fewer bytes where the file ends

  // Into `into`, whose memory is used again; IOException when the read fails.
  void ReadInto(QByteArray& into) const { File->Read(Offset, Length, into); }
};
