#pragma once
// Magnitudes of the discrete Fourier transform of real samples, by FFTW. One
// plan per size, made without timing measurements and without threads, so the
// same samples give the same magnitudes bit for bit on every run.

#include <vector>

namespace Spectrum {

// |X(k)| for k = 0 … (N - 1) / 2 of the transform of the N samples (the whole
// array, unpadded): from the constant component up to the highest frequency.
// Empty for no samples.
std::vector<double> Magnitudes(const std::vector<double>& samples);

} // namespace Spectrum
