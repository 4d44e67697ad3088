/*
 * Counts the processors in the process's affinity mask; if that fails, it uses
 * hardware_concurrency, never below 1.
 */
#include "ProcessorCores.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace platform {

int ProcessorCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace platform
