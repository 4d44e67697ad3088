#pragma once
// Qt spreads large fills and picture conversions over its shared thread pool
// and waits for every piece. A piece handed to a thread the system would not
// start (a process limit, a pids cgroup) is lost, and the paint waits for it
// for ever: the window freezes. So the pool gets its threads before anything
// is painted and keeps them for the whole run (they never expire, and the pool
// may never start another), whatever the threads of the pool's other users.
//
// The system's tasks are shared by every process of the user, which start and
// end meanwhile: what was free a moment ago may be taken now. So the threads
// are first held by threads of our own, and each is handed over to the pool
// one at a time; a start refused all the same is seen at once (Qt's message),
// and the program does not rely on a pool that lost a piece of work.

namespace platform {

// What the process will need beside the pool, in the order it is served.
struct ThreadBudget {
  // Threads Qt starts itself later and cannot do without (the X connection's
  // reader, the D-Bus connection's): without them the program cannot start.
  int QtOwn = 0;
  // Threads of the program's own served before the pool's second thread (the
  // copy's first worker): left free, not held.
  int Reserved = 0;
};

// A start being handed over that the system refused all the same: the pool
// lost a piece of work and waits for it when the program ends. The process
// must not go on to use Qt; a new start (exec) may get its threads.
constexpr int kHandOverRefused = -1;

// The threads the shared pool holds from now on: one per core at most, as the
// tasks free now allow beside `budget`. 0 when the system would not start the
// pool's first thread beside budget.QtOwn (the program cannot start), or
// kHandOverRefused.
int HoldSharedPoolThreads(ThreadBudget budget);

// The threads Qt starts itself for the platform the program will use: the X
// connection's reader and the D-Bus connection's thread where it shows on an
// X display (XDisplay.h), none otherwise.
int QtOwnThreads();

} // namespace platform
