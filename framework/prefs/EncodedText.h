#pragma once
// A text kept as the bytes it was stored with, plus the Mac OS text-encoding
// code it was declared in (-1: none). Texts that are not valid UTF-8, or that
// carry another or no declared encoding, read back as this so that saving them
// again writes exactly the same bytes.

#include <QByteArray>
#include <cstdint>

struct EncodedText {
  static constexpr std::int32_t NoEncoding = -1;
  static constexpr std::int32_t UTF8 = 0x08000100;
  static constexpr std::int32_t ASCII = 0x00000600;

  QByteArray Bytes;
  std::int32_t Encoding = NoEncoding;

  bool operator==(const EncodedText& other) const {
    return Bytes == other.Bytes && Encoding == other.Encoding;
  }
};
