/*
 * Computes magnitudes of real-input transforms with FFTW, keeping one plan per size in a
 * process-wide table guarded by a mutex. Magnitudes pads the samples to a size whose only factors
 * are 2, 3, 5 and 7, gets that size's plan, runs it on fresh aligned arrays and keeps the bins up
 * to half the size.
 */
#include "Spectrum.h"

#include <Cooperative.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fftw3.h>
#include <map>
#include <memory>
#include <mutex>

namespace Spectrum {

namespace {

struct FftwFree {
  void operator()(void* p) const { fftw_free(p); }
};
using RealArray = std::unique_ptr<double[], FftwFree>;
using ComplexArray = std::unique_ptr<fftw_complex[], FftwFree>;

// FFTW's planner is not thread-safe; executing a finished plan on new arrays is.
class Plans {
public:
  ~Plans() {
    for (auto& [size, plan] : _plans)
      fftw_destroy_plan(plan);
  }
  // On first use of a size, plans it under the lock. The planning arrays are freed on return,
  // because the plan is run later on other arrays.
  fftw_plan For(int size) {
    const std::lock_guard lock(_mutex);
    auto found = _plans.find(size);
    if (found != _plans.end()) return found->second;
    RealArray in(fftw_alloc_real(static_cast<std::size_t>(size)));
    ComplexArray out(fftw_alloc_complex(static_cast<std::size_t>(size / 2 + 1)));
    // FFTW_ESTIMATE: the plan never depends on timing, so every run computes alike.
    const fftw_plan plan = fftw_plan_dft_r2c_1d(size, in.get(), out.get(), FFTW_ESTIMATE);
    return _plans.emplace(size, plan).first->second;
  }

private:
  std::mutex _mutex;
  std::map<int, fftw_plan> _plans;
};

Plans& SharedPlans() {
  static Plans plans;
  return plans;
}

} // namespace

std::int64_t TransformSize(std::int64_t count) {
  // Example: 11 has the factor 11, so 12 (2² × 3) is returned; a count of 0 starts at 1 and gives
  // 1.
  for (std::int64_t size = std::max<std::int64_t>(count, 1);; ++size) {
    std::int64_t rest = size;
    for (const std::int64_t factor : {2, 3, 5, 7})
      while (rest % factor == 0)
        rest /= factor;
    if (rest == 1) return size;
  }
}

Bins Magnitudes(const std::vector<double>& samples) {
  if (samples.empty()) return {};
  const std::int64_t size = TransformSize(static_cast<std::int64_t>(samples.size()));
  const fftw_plan plan = SharedPlans().For(static_cast<int>(size));
  // Arrays from fftw_alloc have the alignment the plan was made for.
  RealArray in(fftw_alloc_real(static_cast<std::size_t>(size)));
  ComplexArray out(fftw_alloc_complex(static_cast<std::size_t>(size / 2 + 1)));
  std::memcpy(in.get(), samples.data(), samples.size() * sizeof(double));
  std::fill(in.get() + samples.size(), in.get() + size, 0.0);
  fftw_execute_dft_r2c(plan, in.get(), out.get());
  Bins bins;
  bins.LastIndex = size - 1;
  // Size 16 gives LastIndex 15 and 8 bins (k = 0 … 7) out of the 9 complex outputs; size 15 gives
  // 8 of 8.
  bins.Magnitudes.resize(static_cast<std::size_t>((size - 1) / 2 + 1));
  for (std::size_t k = 0; k < bins.Magnitudes.size(); ++k) {
    bins.Magnitudes[k] = std::hypot(out[k][0], out[k][1]);
    platform::Yield();
  }
  return bins;
}

} // namespace Spectrum
