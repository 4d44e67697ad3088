/*
 * Pulls a key's value out of property-list bytes by scanning from a position for the next ">" and
 * "<" markers and converting the bytes between them.
 */
#include "ValueReaders.h"

#include "NumberConversion.h"

namespace ValueReaders {

ElfData RawString(const ElfData& buffer, std::int64_t position) {
  const std::int64_t a = buffer.InByte(position, ElfData::End, '>');
  // InByte gives 0 when the byte is absent, and that ends the read with empty data.
  if (a == 0) return {};
  const std::int64_t b = buffer.InByte(a + 1, ElfData::End, '<');
  if (b == 0) return {};
  return buffer.Range(a + 1, b);
}

QString GrabString(const ElfData& buffer, std::int64_t position) {
  return RawString(buffer, position).ToString();
}

std::int32_t GrabInteger(const ElfData& buffer, std::int64_t position) {
  return NumberConversion::TextToInt32(RawString(buffer, position).Bytes());
}

bool GrabBoolean(const ElfData& buffer, std::int64_t position) {
  const std::int64_t a = buffer.InByte(position, ElfData::End, '<');
  if (a == 0) return true;
  const std::int64_t b = buffer.InByte(a + 1, ElfData::End, '/');
  if (b == 0) return true;
  // Example: "<false/>" yields "false" and reads false; "<true/>" or missing markers read true.
  return buffer.Range(a + 1, b).Bytes().toLower() != "false";
}

double GrabDouble(const ElfData& buffer, std::int64_t position) {
  return NumberConversion::TextToDouble(RawString(buffer, position).Bytes());
}

} // namespace ValueReaders
