#pragma once
// A program of the test's own in a process of its own, on an X server of the
// test's own (Xvfb), and each way a running program is ended: its quit, its
// window closed, a signal, its display gone under it.

#include "ChildOfTest.h"
#include "XvfbDisplay.h"

#include <QProcess>
#include <QTest>
#include <csignal>

namespace program_ends {

// Quit: the program's quit, asked by a line "quit" on its standard input.
enum class End { Quit, WindowClosed, Term, Int, Hup, DisplayLost };

// A home of its own at `home`, shown on `display`.
inline QProcessEnvironment OnDisplay(const QString& home, const QString& display) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home);
  environment.insert("XDG_CONFIG_HOME", home + "/.config");
  environment.insert("XDG_DATA_HOME", home + "/.local/share");
  environment.insert("XDG_RUNTIME_DIR", home);
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("DISPLAY", display);
  environment.remove("DBUS_SESSION_BUS_ADDRESS");
  // LeakSanitizer stops every thread as the process exits, which a thread
  // that a device holds cannot do; and the D-Bus library that Qt loads on an
  // X server keeps a buffer to the end.
  environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
  return environment;
}

// `program` started with `arguments` on `display`, to end with the test.
inline void Start(QProcess& program, const QStringList& arguments, const QString& home,
                  const XvfbDisplay& display) {
  program.setProcessEnvironment(OnDisplay(home, display.Name()));
  EndWithTest(program);
  program.start(QCoreApplication::applicationFilePath(), arguments);
}

// Ends `program` as `end` says; false when that could not be done.
inline bool EndBy(End end, QProcess& program, XvfbDisplay& display, int deadlineMs) {
  const auto pid = static_cast<pid_t>(program.processId());
  switch (end) {
  case End::Quit:
    return program.write("quit\n") == 5;
  case End::WindowClosed:
    if (!QTest::qWaitFor([&] { return display.WindowOf(pid) != 0; }, deadlineMs)) return false;
    display.Close(display.WindowOf(pid));
    return true;
  case End::Term:
    return ::kill(pid, SIGTERM) == 0;
  case End::Int:
    return ::kill(pid, SIGINT) == 0;
  case End::Hup:
    return ::kill(pid, SIGHUP) == 0;
  case End::DisplayLost:
    return display.Kill();
  }
  return false;
}

// Whether `program` ended by `deadlineMs`, also where it had ended before.
inline bool Ended(QProcess& program, int deadlineMs) {
  return program.state() == QProcess::NotRunning || program.waitForFinished(deadlineMs);
}

} // namespace program_ends
