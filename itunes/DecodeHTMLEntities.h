#pragma once
// Replaces the entity references of XML 1.0 in a text value: the five predefined
// ones and decimal or hexadecimal character references. A reference that names
// no valid character is kept as written.

#include "ElfData.h"

namespace DecodeHTMLEntities {
ElfData DecodeHTMLEntities(const ElfData& input);
} // namespace DecodeHTMLEntities
