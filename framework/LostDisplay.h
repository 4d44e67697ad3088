#pragma once
// The X display the program shows on can go away under it: its server ends
// (the session closed, the server killed) or it closes the program's
// connection. Qt then ends the process at once from inside its event
// handling (a warning, then exit(1)), without the program's quit. While a
// LostDisplay lives, `onLost` runs first, once, on the window's thread, as
// Qt warns: no event loop turns again, and the process ends when it returns.
//
// Qt tells through its message handler; whether the connection broke is asked
// of the connection itself, never read from the words of the warning.

#include <QtMessageHandler>
#include <functional>

class LostDisplay {
public:
  explicit LostDisplay(std::function<void()> onLost);
  ~LostDisplay();
  LostDisplay(const LostDisplay&) = delete;
  LostDisplay& operator=(const LostDisplay&) = delete;

  // Whether the program's connection to its X display has broken; false on
  // any other platform.
  static bool Broken();

private:
  static void Heard(QtMsgType type, const QMessageLogContext& context, const QString& message);

  std::function<void()> _onLost;
  bool _told = false;
};
