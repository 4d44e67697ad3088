#pragma once
// The one count of processors that sizes every pool of the program: the
// export's workers and flushes, Qt's shared pool, fingerprinting, and what the
// server is told. It follows the process's processor affinity, so a run
// pinned by taskset or a cpuset gets one thread per core it may use.
//
// No Qt: the thread-start library carries it.

namespace platform {

// At least 1.
int ProcessorCores();

} // namespace platform
