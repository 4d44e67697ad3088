// Feeds the export's encoder arbitrary sizes and bytes as a rendition of every
// pixel format: TurboJPEG reads hostile image files here.
#include "QtImageFiles.h"
#include "RenditionEncoder.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

// Small sizes keep each run fast; odd and zero sizes stay reachable.
std::int32_t Size(const std::uint8_t* data) {
  return (data[0] | (data[1] << 8)) % 1024 - 1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QtImageFiles::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 4), static_cast<qsizetype>(size - 4));
  static RenditionEncoder encoder; // its buffers are kept from input to input, as a worker keeps them
  for (const auto format : {GlobalEnums::PixelFormat::FullResolution, GlobalEnums::PixelFormat::ImageFileData,
                            GlobalEnums::PixelFormat::RGB555, GlobalEnums::PixelFormat::YUV422Interlaced,
                            GlobalEnums::PixelFormat::YUV420Planar}) {
    QString why;
    const RenditionFacts facts{format, Size(data), Size(data + 2), (data[0] & 1) ? 1023u : 1087u};
    if (encoder.Encode(facts, bytes, &why) && encoder.Size() < 3) __builtin_trap();
    encoder.Trim(std::size_t{64} << 20);
  }
  return 0;
}
