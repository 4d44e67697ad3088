#include "FrequencyBands.h"

#include <Cooperative.h>

namespace FrequencyBands {

void Sum(const std::vector<double>& magnitudes, std::int64_t lastIndex, int& band,
         std::array<double, kBands>& row) {
  const double scale = (lastIndex / 2.0) / 20000.0;
  const auto bins = static_cast<std::int64_t>(magnitudes.size());
  // Bins rise and so do the edges: the first band a bin lies below is never
  // one below the band of the bin before, so the search starts there.
  int from = 0;
  for (std::int64_t k = 0; k <= lastIndex / 2.0 && k < bins; ++k) {
    for (int b = from; b < kBands; ++b) {
      if (k < kUpperEdges[b] * scale) {
        band = from = b;
        break;
      }
    }
    row[band] += magnitudes[k];
    platform::Yield();
  }
}

} // namespace FrequencyBands
