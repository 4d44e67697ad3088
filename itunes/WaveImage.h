#pragma once
// A memory image of a WAVE file of 16-bit PCM: "RIFF", a 16-byte "fmt " chunk
// and the "data" chunk, nothing after it.

#include <MemoryBlock.h>
#include <cstdint>
#include <vector>

namespace WaveImage {

// `samples` interleaved, one of every channel per frame.
MemoryBlock Of16Bit(const std::vector<std::int16_t>& samples, std::int32_t channels, std::int32_t rate);
// The same from `count` samples at `samples`.
MemoryBlock Of16Bit(const std::int16_t* samples, std::int64_t count, std::int32_t channels,
                    std::int32_t rate);

} // namespace WaveImage
