// The library file's section cutting, key scan, value readers and linking over
// arbitrary bytes. Seeds: corpus/keyscan.
#include "ElfData.h"
#include "KeyScan.h"
#include "ValueReaders.h"
#include "iTunesClass.h"

#include <cstddef>
#include <cstdint>

namespace {

// Hands the value of every token under these four keys to all four readers, whatever its real
// type, so each reader meets strings, numbers and truths alike.
class AllReaders : public ElfDataParser {
public:
  AllReaders() {
    for (const char* key : {"A", "Name", "Track ID", "Master"})
      TokenHandler(QString::fromLatin1(key),
                   [](const ElfData& b, std::int64_t, std::int64_t, std::int64_t v) {
                     (void)ValueReaders::GrabString(b, v);
                     (void)ValueReaders::GrabInteger(b, v);
                     (void)ValueReaders::GrabBoolean(b, v);
                     (void)ValueReaders::GrabDouble(b, v);
                     // What the readers answer is discarded; only their reading of hostile bytes
                     // is under test.
                     return 0;
                   });
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ElfData bytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  AllReaders tok;
  const auto error = KeyScan::Run(bytes, tok);
  // A reported error must point inside the data or just past its end, positions counting from 1.
  if (error && (error->Position < 1 || error->Position > bytes.Length() + 1)) __builtin_trap();
  // Then the same bytes are read as a whole library, and each track is fetched by its index.
  const iTunesClass library(bytes, true, true, true);
  for (std::int32_t i = 0; i < library.Tracks().size(); ++i)
    (void)library.GetTrackByIndex(i);
  return 0;
}
