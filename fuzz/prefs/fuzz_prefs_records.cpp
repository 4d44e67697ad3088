// The typed value record decoder over arbitrary bytes: it must answer a
// dictionary, nothing, or RecordFormatException, and whatever it answers must
// encode again and decode to as many entries.
#include "BDictionary.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray block(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  std::optional<OrderedDictionary> decoded;
  try {
    decoded = BDictionary::Convert(block);
  } catch (const RecordFormatException&) {
    return 0;
  }
  if (!decoded) return 0;
  const QByteArray again = BDictionary::DictionaryData(*decoded);
  if (BDictionary::ToDictionary(again).Count() != decoded->Count()) std::abort();
  return 0;
}
