/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls on the Qt event loop: the handler only writes the
 * signal's number as one byte into a non-blocking pipe, and a QSocketNotifier on the read end runs
 * Drain, which passes each byte to the callback. One instance at a time holds the handlers, marked
 * by the global write end. ReservePipe can make the pipe ahead of time, so a later constructor
 * needs no new descriptors.
 */
#include "TerminationSignals.h"

#include "Exceptions.h"
#include "UncaughtExceptions.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <utility>
#include <unistd.h>

namespace platform {
namespace {

// Read by the handler, so atomic. At -1 there is no instance and the handler writes nothing.
std::atomic<int> gWriteEnd{-1};
// The pipe made by ReservePipe for the next instance, or -1s.
int gReserved[2] = {-1, -1};
// Why ReservePipe last failed (an errno), or 0.
int gReserveFailed = 0;

bool MakePipe(int (&ends)[2]) {
  return ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0;
}

// Only async-signal-safe calls: a full pipe drops the signal, the quit is under way anyway.
extern "C" void WriteSignal(int signal) {
  // write may change errno, and the code the signal interrupted may be about to read it.
  const int saved = errno;
  const auto number = static_cast<unsigned char>(signal);
  const int fd = gWriteEnd.load();
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
  }
  errno = saved;
}

void Install(int signal, struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = WriteSignal;
  sigemptyset(&action.sa_mask);
  // Slow system calls that the signal interrupts are restarted instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, &previous);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal) : _onSignal(std::move(onSignal)) {
  if (gWriteEnd.load() >= 0)
    throw RuntimeException(QStringLiteral("TerminationSignals: one instance at a time"));
  if (gReserved[0] >= 0) {
    // Takes the reserved pipe and leaves -1s behind, so the next ReservePipe makes a fresh one.
    std::swap(_pipe, gReserved);
  } else if (!MakePipe(_pipe))
    throw IOException(QStringLiteral("TerminationSignals: no pipe: %1").arg(qt_error_string(errno)));
  _notifier = std::make_unique<QSocketNotifier>(_pipe[0], QSocketNotifier::Read);
  QObject::connect(_notifier.get(), &QSocketNotifier::activated, _notifier.get(), [this] { Drain(); });
  // Published only after the notifier exists and before the handlers are installed.
  gWriteEnd.store(_pipe[1]);
  Install(SIGTERM, _previousTerm);
  Install(SIGINT, _previousInt);
  Install(SIGHUP, _previousHup);
}

bool TerminationSignals::ReservePipe() {
  if (gReserved[0] >= 0 || MakePipe(gReserved)) return true;
  gReserveFailed = errno;
  return false;
}

std::string TerminationSignals::PipeRefusal() {
  return "could not make the pipe through which it hears of a logout: " +
         std::string(std::strerror(gReserveFailed));
}

TerminationSignals::~TerminationSignals() {
  ::sigaction(SIGTERM, &_previousTerm, nullptr);
  ::sigaction(SIGINT, &_previousInt, nullptr);
  ::sigaction(SIGHUP, &_previousHup, nullptr);
  // Cleared after the previous handlers are back and before the pipe is closed.
  gWriteEnd.store(-1);
  _notifier.reset();
  ::close(_pipe[0]);
  ::close(_pipe[1]);
}

void TerminationSignals::Drain() {
  unsigned char numbers[16];
  ssize_t got = 0;
  // Reads until the non-blocking pipe is empty, so several signals that arrived together are all
  // handled in one activation.
  while ((got = ::read(_pipe[0], numbers, sizeof numbers)) > 0)
    for (ssize_t i = 0; i < got; ++i)
      Guard([&] { _onSignal(numbers[i]); });
}

} // namespace platform
