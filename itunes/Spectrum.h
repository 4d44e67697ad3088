#pragma once
// Magnitudes of the discrete Fourier transform of real samples, by FFTW. One
// plan per size, made without timing measurements and without threads, so the
// same samples give the same magnitudes bit for bit on every run. Plans are
// shared by every thread; a transform may run on any of them.

#include <cstdint>
#include <vector>

namespace Spectrum {

struct Bins {
  // |X(k)| for k = 0 … LastIndex / 2: from the constant component up to the
  // highest frequency.
  std::vector<double> Magnitudes;
  // The last index of the whole transform (its size minus one); -1 for no samples.
  std::int64_t LastIndex = -1;
};

// The smallest size of at least `count` whose only prime factors are 2, 3, 5
// and 7, which FFTW transforms fastest. A window of 15,999 samples (3 × 5,333)
// becomes 16,000 (2^7 × 5^3): a transform several times faster.
std::int64_t TransformSize(std::int64_t count);

// The transform of `samples` padded with zeros to TransformSize. Padding keeps
// every bin's place on the scale of the highest frequency; it changes only how
// finely the scale is cut. Empty for no samples.
Bins Magnitudes(const std::vector<double>& samples);

} // namespace Spectrum
