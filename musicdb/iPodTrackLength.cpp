/*
 * Converts the stored milliseconds to whole seconds, saturated into unsigned 32 bits.
 */
#include "iPodTrackLength.h"

#include <Saturate.h>

std::uint32_t iPodTrackLength::Seconds() const {
  return platform::SaturatingCast<std::uint32_t>(_trackLengthMSecs / 1000.0);
}
