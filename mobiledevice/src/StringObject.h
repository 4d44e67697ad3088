#pragma once
// The library's string objects (SmdString). The reader on the other side relies
// on their layout: a length byte at offset 8 and the bytes from offset 9 with a
// zero byte after them.

#include "SnapwickMobileDevice.h"

#include <string>

namespace smd {

SmdString* NewString(const std::string& bytes, bool constant);
std::string StringBytes(const SmdString* string);
bool IsString(const void* object);
void ReleaseString(const void* object);
// The longest prefix of `bytes` of at most 255 bytes that ends on a UTF-8 character boundary.
std::string CutForLengthByte(const std::string& bytes);

} // namespace smd
