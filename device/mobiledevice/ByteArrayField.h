#pragma once
// A fixed run of bytes inside a packed native record, indexed from 0; an index
// outside it raises OutOfBoundsException and changes nothing.

#include "Exceptions.h"

#include <cstddef>
#include <cstdint>

template <std::size_t N> struct __attribute__((packed)) ByteArrayField {
  std::uint8_t bytes[N];

  std::uint8_t At(int index) const { return bytes[Checked(index)]; }
  void Set(int index, std::uint8_t value) { bytes[Checked(index)] = value; }
  static constexpr int Count() { return static_cast<int>(N); }

private:
  static std::size_t Checked(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= N)
      throw OutOfBoundsException(QStringLiteral("byte field of %1: index %2").arg(N).arg(index));
    return static_cast<std::size_t>(index);
  }
};
