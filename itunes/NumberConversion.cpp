/*
 * Converts doubles and outside text to fixed-width integers or a double. Values out of range
 * saturate at the type's limits, and the text readers take only the leading number.
 */
#include "NumberConversion.h"

#include <QByteArray>
#include <Saturate.h>
#include <cmath>
#include <limits>

namespace NumberConversion {

std::int32_t RealToInt32(double value) {
  return platform::SaturatingCast<std::int32_t>(value);
}

std::int64_t RealToInt64(double value) {
  return platform::SaturatingCast<std::int64_t>(value);
}

std::int32_t TextToInt32(QByteArrayView text) {
  qsizetype i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Kept in 64 bits and capped at 2^31, so "-2147483648" reaches the Int32 minimum and a longer
  // run of digits stays in range.
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > 2147483648LL) magnitude = 2147483648LL; // saturated; more digits change nothing
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  // Only the positive side can exceed the range: "2147483648" gives 2147483647.
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

double TextToDouble(QByteArrayView text) {
  // Only the leading number counts; Qt's conversion ignores the user's locale,
  // which strtod would not.
  qsizetype i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
    ++i;
  qsizetype end = i;
  // Example: " 3.5e2kg" reads "3.5e2" and gives 350; a span that Qt rejects as a whole, such as
  // "1-2", gives 0.
  while (end < text.size() && QByteArrayView("0123456789+-.eE").contains(text[end]))
    ++end;
  bool ok = false;
  const double value = text.sliced(i, end - i).toByteArray().toDouble(&ok);
  return ok && std::isfinite(value) ? value : 0.0;
}

} // namespace NumberConversion
