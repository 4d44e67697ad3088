#pragma once
// SIGTERM, SIGINT and SIGHUP (a desktop logout, `kill`, Ctrl+C in a terminal,
// the terminal closed) turned into a call on the event loop, so that the
// program can quit in order instead of ending wherever it stands. The signal handler only writes the signal's
// number into a pipe; everything else happens on the event loop. One instance
// at a time; the signals' earlier handling comes back when it goes.

#include <functional>
#include <memory>
#include <string>
#include <signal.h>

class QSocketNotifier;

namespace platform {

class TerminationSignals {
public:
  // `onSignal` runs on the event loop with the number of each signal received.
  explicit TerminationSignals(std::function<void(int signal)> onSignal);
  // Makes the pipe of the next instance now, first thing in main: later, Qt,
  // the lock and the logs may have taken every descriptor the system allows,
  // and the program would run on deaf to a logout. False when the system gives
  // no pipe; the program cannot start then.
  static bool ReservePipe();
  // Why the last ReservePipe failed, as the program tells it.
  static std::string PipeRefusal();
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
  void Drain();

  std::function<void(int)> _onSignal;
  int _pipe[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> _notifier;
  struct sigaction _previousTerm {};
  struct sigaction _previousInt {};
  struct sigaction _previousHup {};
};

} // namespace platform
