/*
 * Absolute seeking for a BinaryStream, measured from the stream's start.
 */
#include "BinaryStreamHelper.h"

#include <BinaryStream.h>

namespace BinaryStreamHelper {

void Seek(BinaryStream& stream, std::int64_t offset, SeekOrigin origin) {
  if (origin != SeekOrigin::Begin) return;
  stream.SetPosition(0);
  stream.SetPosition(offset);
}

} // namespace BinaryStreamHelper
