#pragma once
// The real program started as from the desktop, with a home of its own,
// offscreen or on an X server, and what it comes to: its first page on the
// screen, or its end. Qt's painting log tells when the first page has been
// painted and put on the screen.

#include <QByteArray>
#include <QProcess>
#include <QTest>

namespace program_run {

// What the program says on stderr when it cannot start, before its reason.
const QByteArray kCannotStart = "Snapwick cannot start: ";
// Qt's line once a page is painted and on the screen.
const QByteArray kPageShown = "Flushing top level";
// Only to tell a hang from a slow start on a busy machine.
constexpr int kDeadlineMs = 120000;

// Offscreen where `display` is empty, else on that X server.
inline QProcessEnvironment Environment(const QString& home, const QString& display) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home);
  environment.insert("XDG_RUNTIME_DIR", home);
  // LeakSanitizer's check at the exit starts a task of its own, which a process limit refuses.
  environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
  environment.insert("QT_LOGGING_RULES", "qt.widgets.painting=true");
  environment.remove("DBUS_SESSION_BUS_ADDRESS");
  environment.insert("QT_QPA_PLATFORM", display.isEmpty() ? "offscreen" : "xcb");
  if (display.isEmpty())
    environment.remove("DISPLAY");
  else
    environment.insert("DISPLAY", display);
  return environment;
}

// Waits until the program has shown its first page, said it cannot start, or
// ended; adds what it said on stderr to `said`. What it said is read before its
// end is looked at: a program that refuses at once has ended by the first look.
inline void WaitForPageOrEnd(QProcess& program, QByteArray& said) {
  QTRY_VERIFY_WITH_TIMEOUT((said += program.readAllStandardError()).contains(kPageShown) ||
                               said.contains(kCannotStart) || program.state() == QProcess::NotRunning,
                           kDeadlineMs);
}

// Waits until the program has ended; true when it has, also where it had
// ended before (QProcess::waitForFinished is false then).
inline bool WaitForEnd(QProcess& program) {
  return program.state() == QProcess::NotRunning || program.waitForFinished(kDeadlineMs);
}

} // namespace program_run
