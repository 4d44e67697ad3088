#pragma once
// Conversions of outside numbers into narrower integer types that never
// overflow: values beyond the target's range give its limits, and a real that
// is not a number gives 0. Reals lose their fraction (toward zero).

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

namespace platform {

template <std::integral To> To SaturatingCast(double value) {
  if (std::isnan(value)) return 0;
  // The limits of a 64-bit type are not exact doubles; compare in long double.
  const long double v = std::trunc(static_cast<long double>(value));
  if (v <= static_cast<long double>(std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
  if (v >= static_cast<long double>(std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
  return static_cast<To>(v);
}

template <std::integral To, std::integral From> To SaturatingCast(From value) {
  if (std::cmp_less(value, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
  if (std::cmp_greater(value, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
  return static_cast<To>(value);
}

} // namespace platform
