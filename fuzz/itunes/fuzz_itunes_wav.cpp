// The WAV reader over arbitrary bytes from memory: the chunk walk, the format
// chunk and every sample depth. Seeds: corpus/wav, the byte recipes of the
// reader's tests.
#include "WAV.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MemoryBlock block(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  WAV wav;
  wav.LoadfromMemory(block);
  // The table never holds more samples than the bytes could give (two per byte at 4 bits).
  std::size_t samples = 0;
  for (std::int32_t c = 0; c < wav.ChannelCount(); ++c)
    samples += wav.DataAsDouble(c).size();
  if (samples > 2 * size) __builtin_trap();
  if (wav.ChannelCount() > 0) (void)wav.DataAsSingle(wav.ChannelCount() - 1);
  return 0;
}
