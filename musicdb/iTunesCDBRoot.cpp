#include "iTunesCDBRoot.h"

#include "ZlibBlock.h"

#include <BinaryStream.h>
#include <DatabaseStream.h>
#include <algorithm>

std::int64_t iTunesCDBRoot::InflationLimit(std::int64_t compressedLength) {
  return std::min(kInflationFactor * std::max<std::int64_t>(compressedLength, 0), kMaxDatabaseBytes);
}

void iTunesCDBRoot::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  if (!ReadHeader(device, stream)) return;
  const std::int64_t blockStart = stream.Position();
  const std::int64_t claimed = static_cast<std::int64_t>(_sectionSize) - _headerSize;
  // A block the file cut short is damage the header's read noted.
  const QByteArray compressed = stream.Read(std::min(claimed, stream.Remaining()));
  const ZlibBlock::Inflated inflated = ZlibBlock::Inflate(compressed, InflationLimit(compressed.size()));
  if (!inflated.Problem.isEmpty()) {
    NoteDamage(stream, ReadDamage::Kind::CompressedBlock, [&] {
      return QStringLiteral("mhbd: the compressed block of %1 bytes at offset %2: %3; %4 bytes inflated")
          .arg(compressed.size())
          .arg(blockStart)
          .arg(inflated.Problem)
          .arg(inflated.Bytes.size());
    });
    _cut = true;
  }
  // The sections are read from memory of their own, which the records read
  // from it keep alive; what they find damaged is the file's.
  DatabaseStream sections(inflated.Bytes, inflated.Owner);
  ReadSections(device, sections);
  sections.NoteEndInsideRecord();
  // Every finding counts, as in a plain file.
  if (sections.Damage.Any())
    NoteDamage(
        stream, ReadDamage::Kind::Other,
        [&] { return QStringLiteral("in the inflated sections: %1").arg(sections.Damage.First()); },
        sections.Damage.Count());
}
