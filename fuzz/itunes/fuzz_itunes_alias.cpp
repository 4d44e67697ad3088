// The POSIX path of an alias record over arbitrary bytes. Seeds: corpus/alias.
#include "MacAliasRecord.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)MacAliasRecord::PosixPath(
      QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  return 0;
}
