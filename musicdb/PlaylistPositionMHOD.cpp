/*
 * Reads a type-100 data object: a 32-bit position, then the rest of its announced size kept as
 * bytes.
 */
#include "PlaylistPositionMHOD.h"

#include <AppServices.h>
#include <BinaryStream.h>
#include <Saturate.h>

namespace {
constexpr std::int32_t kPlaylistPositionType = 100;
constexpr std::int64_t kPositionBytes = 4;
} // namespace

PlaylistPositionMHOD::PlaylistPositionMHOD() {
  SetType(kPlaylistPositionType);
}

void PlaylistPositionMHOD::Read(const std::shared_ptr<DatabaseDevice>&, BinaryStream& stream) {
  // No body: the position stays 0 and no bytes are kept.
  if (_sectionSize == _headerSize) return;
  _position = stream.ReadInt32();
  // For example, section size 44 and header 24 read the position and keep the remaining 16 bytes.
  _byteData = KeptBytes::Read(stream, static_cast<std::int64_t>(_sectionSize) -
                                          (static_cast<std::int64_t>(_headerSize) + kPositionBytes));
}

std::int32_t PlaylistPositionMHOD::GetSectionSize() {
  return platform::SaturatingCast<std::int32_t>(_headerSize + kPositionBytes + ByteData().size());
}

void PlaylistPositionMHOD::Write(BinaryStream&) {
  App().MsgBox(QStringLiteral("need to implement"));
}
