/*
 * Bounds a data object's declared text length by the bytes left in the stream, and notes any
 * excess as TextLength damage.
 */
#include "StringMHOD.h"

#include <BinaryStream.h>
#include <algorithm>

std::int64_t StringMHOD::TextBytesHeld(BinaryStream& stream, std::uint32_t length, std::int64_t start) {
  const std::int64_t left = stream.Remaining();
  if (length > left)
    NoteDamage(stream, ReadDamage::Kind::TextLength, [&] {
      return QStringLiteral("mhod at offset %1: expected a text of %2 bytes, found %3 bytes left")
          .arg(start)
          .arg(length)
          .arg(left);
    });
  return std::min<std::int64_t>(length, left);
}
