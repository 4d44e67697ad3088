#pragma once
// An application object for the framework's tests: a chosen executable name,
// and counters for the quit and the events the tests look for.

#include "AppFWS.h"

#include <QString>

class TestApp : public AppFWS {
public:
  explicit TestApp(QString executableName = QStringLiteral("Snapwick"))
      : _executable(std::move(executableName)) {
    SetVersionNumber(QStringLiteral("10.2 Release 1"));
    SetApp(this);
  }

  FolderItem ExecutableFile() const override {
    return FolderItem(QStringLiteral("/opt/snapwick/") + _executable);
  }
  void Quit() override { ++Quits; }
  void Event_OpenMainWindow() override { ++MainWindowOpenings; }

  int Quits = 0;
  int MainWindowOpenings = 0;

private:
  QString _executable;
};
