// Feeds one pixel decoder arbitrary sizes and data; the target is picked at build time.
#include "ArtworkHelper.h"
#include "BinaryStream.h"
#include "Picture.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

// Small sizes keep each run fast; odd and zero sizes stay reachable.
std::int32_t Size(const std::uint8_t* data) {
  return (data[0] | (data[1] << 8)) % 1024 - 1;
}

std::shared_ptr<Picture> Run(std::int32_t width, std::int32_t height, const QByteArray& bytes) {
  BinaryStream stream(bytes);
#if defined(FUZZ_DECODER_RGB555)
  return ArtworkHelper::String3008RGB555ToPicture(stream, width, height);
#elif defined(FUZZ_DECODER_YUV422)
  return ArtworkHelper::String1019ToPicture(stream, width, height);
#elif defined(FUZZ_DECODER_YUV420)
  return ArtworkHelper::String1067ToPicture(stream, width, height);
#elif defined(FUZZ_DECODER_RGB565)
  return ArtworkHelper::RGB565ToPicture(bytes, width, height, (width & 1) != 0);
#else
  (void)stream;
  (void)width;
  (void)height;
  return ArtworkHelper::String1081RGB555ToPicture(bytes);
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::int32_t width = Size(data);
  const std::int32_t height = Size(data + 2);
  const QByteArray bytes(reinterpret_cast<const char*>(data + 4), static_cast<qsizetype>(size - 4));
  auto picture = Run(width, height, bytes);
  if (picture && (picture->Width() <= 0 || picture->Height() <= 0)) __builtin_trap();
  return 0;
}
