// Feeds arbitrary bytes to the reply reader: it must end every input with a
// value or a numbered error, never crash, hang or read out of bounds.
#include "XMLRPCResponseReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
  int failures = 0;
  const QVariant value = XMLRPC::ResponseReader::Read(body, [&](int, const QString&) {
    ++failures;
    return true;
  });
  if (value.isValid() == (failures > 0)) __builtin_trap();
  return 0;
}
