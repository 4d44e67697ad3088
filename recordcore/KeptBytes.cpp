/*
 * Implements the tagged pointer of KeptBytes. All-zero runs of up to 256 bytes point at
 * process-wide arrays, and other bytes point at a heap QByteArray marked owned by the low bit,
 * which copies duplicate and the destructor frees.
 */
#include "KeptBytes.h"

#include <BinaryStream.h>
#include <array>
#include <cstring>

namespace {

constexpr std::int64_t kLongestShared = 256;

// Zero runs of every length up to kLongestShared, made once for the process.
const std::array<QByteArray, kLongestShared + 1>& Zeros() {
  static const auto zeros = [] {
    std::array<QByteArray, kLongestShared + 1> all;
    for (std::size_t n = 0; n < all.size(); ++n)
      all[n] = QByteArray(static_cast<qsizetype>(n), '\0');
    return all;
  }();
  return zeros;
}

const QByteArray& Empty() {
  static const QByteArray empty;
  return empty;
}

} // namespace

KeptBytes KeptBytes::Owning(QByteArray bytes) {
  KeptBytes kept;
  kept._bits = reinterpret_cast<std::uintptr_t>(new QByteArray(std::move(bytes))) | kOwned;
  return kept;
}

KeptBytes::KeptBytes(const KeptBytes& other) : _bits(other._bits) {
  // A pointer to a shared run is copied as is; only an owned array is duplicated, so two records
  // never free one array.
  if (Owned()) _bits = reinterpret_cast<std::uintptr_t>(new QByteArray(*other.Pointer())) | kOwned;
}

KeptBytes& KeptBytes::operator=(const KeptBytes& other) {
  if (this != &other) {
    KeptBytes copy(other);
    std::swap(_bits, copy._bits);
  }
  return *this;
}

KeptBytes::~KeptBytes() {
  if (Owned()) delete Pointer();
}

KeptBytes KeptBytes::Read(BinaryStream& stream, std::int64_t count) {
  if (count <= 0) return {};
  if (count <= kLongestShared) {
    static const char kZero[kLongestShared] = {};
    // For example, a 40-byte all-zero tail skips 40 bytes and points at Zeros()[40]; one nonzero
    // byte, or a null peek, falls through to a copied, owned read.
    if (const char* ahead = stream.Peek(count);
        ahead && std::memcmp(ahead, kZero, static_cast<std::size_t>(count)) == 0) {
      stream.SetPosition(stream.Position() + count);
      return KeptBytes(&Zeros()[static_cast<std::size_t>(count)]);
    }
  }
  QByteArray bytes = stream.Read(count);
  return bytes.isEmpty() ? KeptBytes() : Owning(std::move(bytes));
}

const QByteArray& KeptBytes::Bytes() const {
  return _bits ? *Pointer() : Empty();
}
