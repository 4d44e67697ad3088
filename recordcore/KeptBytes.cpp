#include "KeptBytes.h"

#include <BinaryStream.h>
#include <array>
#include <cstring>
#include <functional>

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

KeptBytes::KeptBytes(const KeptBytes& other)
    : _bytes(other.Owned() ? new QByteArray(*other._bytes) : other._bytes) {}

KeptBytes& KeptBytes::operator=(const KeptBytes& other) {
  if (this != &other) {
    KeptBytes copy(other);
    std::swap(_bytes, copy._bytes);
  }
  return *this;
}

KeptBytes::~KeptBytes() {
  if (Owned()) delete _bytes;
}

bool KeptBytes::Owned() const {
  const auto& zeros = Zeros();
  // std::less orders any two pointers; the built-in < only those into one array.
  const std::less<const QByteArray*> before;
  return _bytes && (before(_bytes, &zeros.front()) || before(&zeros.back(), _bytes));
}

KeptBytes KeptBytes::Read(BinaryStream& stream, std::int64_t count) {
  if (count <= 0) return {};
  if (count <= kLongestShared) {
    static const char kZero[kLongestShared] = {};
    if (const char* ahead = stream.Peek(count);
        ahead && std::memcmp(ahead, kZero, static_cast<std::size_t>(count)) == 0) {
      stream.SetPosition(stream.Position() + count);
      return KeptBytes(&Zeros()[static_cast<std::size_t>(count)]);
    }
  }
  QByteArray bytes = stream.Read(count);
  return bytes.isEmpty() ? KeptBytes() : KeptBytes(new QByteArray(std::move(bytes)));
}

const QByteArray& KeptBytes::Bytes() const {
  return _bytes ? *_bytes : Empty();
}
