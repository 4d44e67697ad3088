#include "App.h"
#include "FreshStarts.h"
#include "OpenFileLimit.h"
#include "QtThreadStartWatch.h"
#include "SharedPoolThreads.h"
#include "StartRefusal.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The descriptors the program holds from its start to its first page (Qt and
// the display, the signal pipe, the lock, the logs and the data folders),
// with room for a copy beside them.
constexpr long kFewestOpenFiles = 64;
// A copy's first worker thread comes before the shared pool's second.
constexpr int kCopysFirstWorker = 1;

const std::string kProgram = "Snapwick";

// Told where the user sees it; nothing has been made in the data folder yet.
int Refuse(const std::string& why) {
  platform::TellStartRefused(kProgram, kProgram + " cannot start: " + why);
  return 1;
}

std::string TooFewFiles() {
  return "the system lets it open only " + std::to_string(platform::OpenFilesAllowed()) +
         " files at a time, and it needs " + std::to_string(kFewestOpenFiles) + ".";
}

const std::string kNoThread = "the system would not start another thread.";

// The threads of Qt's pool, starting afresh where a hand-over was refused
// (other tasks of the user took its place meanwhile); 0 where none can be had.
int HoldPoolThreads(char** argv, int freshStarts) {
  const int threads = platform::HoldSharedPoolThreads({platform::QtOwnThreads(), kCopysFirstWorker});
  if (threads != platform::kHandOverRefused) return threads;
  if (freshStarts < platform::FreshStarts::kMost) {
    platform::FreshStarts::Hand(freshStarts + 1);
    ::execv("/proc/self/exe", argv);
    ::unsetenv(platform::FreshStarts::kVariable);
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  // Before anything can start another program, which must not inherit it.
  const int freshStarts = platform::FreshStarts::Take();
  platform::RaiseOpenFileLimit();
  if (platform::OpenFilesAllowed() < kFewestOpenFiles) return Refuse(TooFewFiles());
  // Below a limit that allows enough, the descriptors a launcher left open may
  // still have taken every place.
  if (!platform::TerminationSignals::ReservePipe()) return Refuse(platform::TerminationSignals::PipeRefusal() + ".");
  // Qt paints large areas on its pool's threads: without them, the first paint
  // of the window would wait for ever.
  if (HoldPoolThreads(argv, freshStarts) == 0) return Refuse(kNoThread);
  // A thread Qt starts itself for the first page (the display's reader, D-Bus)
  // may be refused all the same: another task of the user took its place. Qt
  // would wait for it for ever; the program says so and ends instead.
  auto watch = std::make_unique<platform::QtThreadStartWatch>([] { std::_Exit(Refuse(kNoThread)); });
  QApplication application(argc, argv);
  // The desktop matches the window to its menu entry (and the entry's icon) by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("snapwick"));
  // The quit sequence ends the program itself, after the last window has gone.
  QApplication::setQuitOnLastWindowClosed(false);
  class App app;
  // Once the first page has been shown (the open comes first, on the loop's
  // first pass), a thread Qt could not start later holds up only what it was
  // for, not the program.
  QTimer::singleShot(0, [&watch] { QTimer::singleShot(0, [&watch] { watch.reset(); }); });
  return app.Exec();
}
