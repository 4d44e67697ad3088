/*
 * Builds a complete WAVE file in memory, with a 44-byte header, around interleaved 16-bit samples.
 */
#include "WaveImage.h"

#include <QtEndian>

namespace WaveImage {

MemoryBlock Of16Bit(const std::vector<std::int16_t>& samples, std::int32_t channels, std::int32_t rate) {
  return Of16Bit(samples.data(), static_cast<std::int64_t>(samples.size()), channels, rate);
}

MemoryBlock Of16Bit(const std::int16_t* samples, std::int64_t count, std::int32_t channels,
                    std::int32_t rate) {
  constexpr std::int32_t kHeader = 44;
  // Here count covers every channel: 1,000 stereo samples give 2,000 data bytes and a RIFF size of
  // 2,036. At 44,100 Hz that means a byte rate of 176,400 and a block align of 4.
  const auto dataSize = static_cast<std::int32_t>(count * 2);
  MemoryBlock image(kHeader + dataSize);
  image.LittleEndian = true;
  image.SetStringValue(0, "RIFF");
  image.SetInt32Value(4, kHeader - 8 + dataSize);
  image.SetStringValue(8, "WAVE");
  image.SetStringValue(12, "fmt ");
  image.SetInt32Value(16, 16);
  image.SetUInt16Value(20, 1); // integer PCM
  image.SetUInt16Value(22, static_cast<std::uint16_t>(channels));
  image.SetInt32Value(24, rate);
  image.SetInt32Value(28, rate * channels * 2);
  image.SetUInt16Value(32, static_cast<std::uint16_t>(channels * 2));
  image.SetUInt16Value(34, 16);
  image.SetStringValue(36, "data");
  image.SetInt32Value(40, dataSize);
  // Written little-endian whatever the host's byte order.
  qToLittleEndian<std::int16_t>(samples, count, image.Data() + kHeader);
  return image;
}

} // namespace WaveImage
