#pragma once
// The real application object in a process of its own, opened and run as the
// program runs it (its running-copy lock, its termination signals, its quit,
// and the end of the process after the event loop), for the tests of how the
// program ends. Only what needs a server or a user is left out: the licence
// is agreed, and there is no update check, no feedback window and no server
// message.

#include "App.h"
#include "FWSPrefs.h"
#include "MenuBar1.h"
#include "PagesFixture.h"

#include <QAction>
#include <QSocketNotifier>
#include <memory>
#include <unistd.h>

class QuietProgram : public App {
public:
  void Event_OpenBefore() override {
    App::Event_OpenBefore();
    FWSPrefs::MarkEulaAgreed();
  }
  // The program's name, and with it its data folder, are the installed program's.
  FolderItem ExecutableFile() const override { return FolderItem(QStringLiteral("/opt/snapwick/Snapwick")); }
  HelperWindowFWS* NewCheckForUpdateFWS() override { return nullptr; }
  std::shared_ptr<ServerLog> NewServerLoggerFWS() override { return std::make_shared<RecordingServerLog>(); }
  void ShowFeedbackWindowFWS(const QString&) override {}

  // What Ctrl+Q sets off: the menu's item that holds the keys.
  static void PressQuitKeys() {
    for (QAction* action : MenuBar1::Instance()->findChildren<QAction*>())
      if (action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Q))) return action->trigger();
  }

  // While it lives, a line "quit" on the standard input quits the program as Ctrl+Q does.
  static std::unique_ptr<QSocketNotifier> QuitOnInput() {
    auto input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(input.get(), &QSocketNotifier::activated, [notifier = input.get()] {
      char line[16] = {};
      if (::read(STDIN_FILENO, line, sizeof line - 1) <= 0) return notifier->setEnabled(false);
      if (QByteArray(line).startsWith("quit")) PressQuitKeys();
    });
    return input;
  }
};
