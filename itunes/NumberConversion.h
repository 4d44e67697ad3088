#pragma once
// Conversions from outside numbers to Int32 that never overflow: values out of
// range saturate, and what is not a number gives 0.

#include <QByteArrayView>
#include <cstdint>

namespace NumberConversion {

// Drops the fraction; NaN gives 0, values beyond the Int32 range give its limits.
std::int32_t RealToInt32(double value);
// The same for Int64 (file positions).
std::int64_t RealToInt64(double value);

// Leading white space, an optional sign and decimal digits; reading stops at the
// first other byte. No digits give 0.
std::int32_t TextToInt32(QByteArrayView text);

// The platform's text-to-number conversion: the leading decimal number, 0 when there is none.
double TextToDouble(QByteArrayView text);

} // namespace NumberConversion
