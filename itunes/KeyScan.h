#pragma once
// The scan shared by the header, track and playlist parsers: finds each
// "<key>…</key>" pair of a buffer and hands the trimmed key text to the token
// object, whose handler reads the value that follows.

#include "ElfData.h"
#include "ElfDataParser.h"
#include "ParseError.h"

#include <optional>

namespace KeyScan {

// Runs over the whole buffer without giving way, so the token objects shared
// by all entries stay with one scan at a time. A "<key>" without "</key>"
// returns "Missing </key>" at the first byte of that key text; the keys before
// it have been handled.
std::optional<ParseError> Run(const ElfData& buffer, ElfDataParser& tok);

} // namespace KeyScan
