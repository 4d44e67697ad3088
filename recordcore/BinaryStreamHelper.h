#pragma once

#include <cstdint>

class BinaryStream;

enum class SeekOrigin : std::int32_t { Begin = 0, Current = 1, End = 2 };

namespace BinaryStreamHelper {
// Absolute seek; any origin other than Begin leaves the position alone.
void Seek(BinaryStream& stream, std::int64_t offset, SeekOrigin origin);
} // namespace BinaryStreamHelper
