#pragma once
// Spectrum magnitudes summed into 25 bands: the 24 critical bands of the Bark
// scale and one up to 20,000 Hz. The scale puts 20,000 Hz at half the last
// index of the spectrum, whatever the sample rate.

#include <array>
#include <cstdint>
#include <vector>

namespace FrequencyBands {

constexpr int kBands = 25;
constexpr std::array<double, kBands> kUpperEdges = {100,  200,  300,  400,  510,   630,   770,  920,  1080,
                                                    1270, 1480, 1720, 2000, 2320,  2700,  3150, 3700, 4400,
                                                    5300, 6400, 7700, 9500, 12000, 15500, 20000};

// Adds the magnitudes of bins 0 … lastIndex / 2 of a spectrum whose last index
// is `lastIndex` into `row`: a bin goes to the first band whose upper edge lies
// above it. A bin above every edge stays in `band`, the band of the bin before,
// which carries over from call to call.
void Sum(const std::vector<double>& magnitudes, std::int64_t lastIndex, int& band,
         std::array<double, kBands>& row);

} // namespace FrequencyBands
