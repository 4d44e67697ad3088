/*
 * Reads a menu index data object (type 52): an index type, an entry count, 40 bytes of padding,
 * then 32-bit entries. Its size counts the header, 48 field bytes and 4 bytes for each entry
 * actually read.
 */
#include "MenuIndexMHOD.h"

#include <AppServices.h>
#include <BinaryStream.h>
#include <Cooperative.h>
#include <Saturate.h>

namespace {
constexpr std::int32_t kMenuIndexType = 52;
constexpr std::int64_t kPaddingBytes = 40;
constexpr std::int64_t kFieldBytes = 8 + kPaddingBytes; // index type, entry count, padding
} // namespace

MenuIndexMHOD::MenuIndexMHOD() {
  SetType(kMenuIndexType);
}

MenuIndexMHOD::MenuIndexMHOD(GlobalEnums::MenuIndexType indexType) : MenuIndexMHOD() {
  _indexType = indexType;
}

void MenuIndexMHOD::Read(const std::shared_ptr<DatabaseDevice>&, BinaryStream& stream) {
  _indexType = static_cast<GlobalEnums::MenuIndexType>(stream.ReadInt32());
  const std::int32_t count = stream.ReadInt32();
  padding = stream.Read(kPaddingBytes);
  // The count is the file's word: entries are taken one by one while data lasts.
  _indexes.reserve(Room(count, stream, 4));
  // A zero or negative count reads no entries; otherwise reading stops at the count or when the
  // data runs out.
  for (std::int32_t i = 0; i < count && stream.Remaining() > 0; ++i) {
    _indexes.push_back(stream.ReadInt32());
    platform::Yield();
  }
  // For example, a count of 10 with 12 bytes left reads 3 entries, and the damage notes 10
  // expected and 3 found.
  if (static_cast<std::int64_t>(_indexes.size()) < count)
    NoteDamage(stream, ReadDamage::Kind::EntryCount, [&] {
      return QStringLiteral("mhod 52: expected %1 entries, found %2 before the end of the data at offset %3")
          .arg(count)
          .arg(_indexes.size())
          .arg(stream.Position());
    });
}

std::int32_t MenuIndexMHOD::GetSectionSize() {
  // The size uses the entries read, not the stored count: with 3 entries it is the header size
  // plus 60, summed in 64 bits and clamped to the 32-bit range.
  return platform::SaturatingCast<std::int32_t>(_headerSize + kFieldBytes +
                                                4 * static_cast<std::int64_t>(_indexes.size()));
}

void MenuIndexMHOD::Write(BinaryStream&) {
  App().MsgBox(QStringLiteral("need to implement"));
}
