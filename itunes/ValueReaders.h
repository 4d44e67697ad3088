#pragma once
// Reading the value element that follows a key, as a property list writes it
// ("<key>Name</key><string>value</string>"). A text or number without the
// expected ">" and "<" after it reads as empty text or 0.

#include "ElfData.h"

#include <QString>
#include <cstdint>

namespace ValueReaders {

// The bytes between the first ">" at or after `position` and the next "<".
ElfData RawString(const ElfData& buffer, std::int64_t position);

// The raw bytes as UTF-8 text, entity references kept as written.
QString GrabString(const ElfData& buffer, std::int64_t position);
std::int32_t GrabInteger(const ElfData& buffer, std::int64_t position);
// False only when the element name (between the first "<" and the next "/") is
// "false" in any letter case.
bool GrabBoolean(const ElfData& buffer, std::int64_t position);
double GrabDouble(const ElfData& buffer, std::int64_t position);

} // namespace ValueReaders
