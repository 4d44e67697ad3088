#pragma once
// Qt spreads large fills and picture conversions over its shared thread pool
// and waits for every piece. A piece handed to a thread the system would not
// start (a process limit, a pids cgroup) is lost, and the paint waits for it
// for ever: the window freezes. So the pool gets its threads before anything
// is painted and keeps them: as many as the system starts now, one per core at
// most, and it never asks for another while the program runs.

namespace platform {

// The threads the shared pool holds from now on; 0 when the system would not
// start a single one (nothing large can be painted then).
int HoldSharedPoolThreads();

} // namespace platform
