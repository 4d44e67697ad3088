#include "iTunesCDBRoot.h"

#include "MusicDbLog.h"
#include "ZlibBlock.h"

void iTunesCDBRoot::Read(const std::shared_ptr<iPod>& device, BinaryStream& stream) {
  if (!ReadHeader(device, stream)) return;
  const std::int64_t blockStart = stream.Position();
  const QByteArray compressed = stream.Read(static_cast<std::int64_t>(_sectionSize) - _headerSize);
  ZlibBlock::Inflated sections = ZlibBlock::Inflate(compressed, kMaxDatabaseBytes);
  if (!sections.Problem.isEmpty())
    qCWarning(lcMusicDb,
              "mhbd: compressed block of %lld bytes at offset %lld: %s; reading the %lld bytes inflated",
              static_cast<long long>(compressed.size()), static_cast<long long>(blockStart),
              qPrintable(sections.Problem), static_cast<long long>(sections.Bytes.size()));
  BinaryStream inflated(sections.Bytes);
  inflated.LittleEndian = true;
  ReadSections(device, inflated);
}
