#include "iTunesCDBRoot.h"

#include "ZlibBlock.h"

#include <BinaryStream.h>
#include <DatabaseStream.h>

void iTunesCDBRoot::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  if (!ReadHeader(device, stream)) return;
  const std::int64_t blockStart = stream.Position();
  const std::int64_t claimed = static_cast<std::int64_t>(_sectionSize) - _headerSize;
  const QByteArray compressed = stream.Read(claimed);
  if (compressed.size() < claimed)
    NoteDamage(stream, QStringLiteral("mhbd: expected a compressed block of %1 bytes at offset %2, found %3")
                           .arg(claimed)
                           .arg(blockStart)
                           .arg(compressed.size()));
  const ZlibBlock::Inflated sections = ZlibBlock::Inflate(compressed, kMaxDatabaseBytes);
  if (!sections.Problem.isEmpty())
    NoteDamage(stream,
               QStringLiteral("mhbd: the compressed block of %1 bytes at offset %2: %3; %4 bytes inflated")
                   .arg(compressed.size())
                   .arg(blockStart)
                   .arg(sections.Problem)
                   .arg(sections.Bytes.size()));
  // The sections are read from memory of their own; what they find damaged is the file's.
  DatabaseStream inflated(sections.Bytes);
  ReadSections(device, inflated);
  inflated.NoteEndInsideRecord();
  if (inflated.Damage.Any())
    NoteDamage(stream, QStringLiteral("in the inflated sections: %1").arg(inflated.Damage.First()));
}
