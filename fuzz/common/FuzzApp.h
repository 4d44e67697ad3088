#pragma once
// The application object of a fuzz target: reports and message boxes go
// nowhere, so nothing grows from one input to the next.

#include <AppServices.h>

class FuzzApp : public AppServices {
public:
  ServerLog& ServerLoggerFWS() override { return _log; }
  FolderItem ApplicationData() override { return {}; }
  FolderItem TempFolder() override { return {}; }
  QString ProgramName() const override { return QStringLiteral("Snapwick"); }
  void MsgBox(const QString&) override {}

private:
  NullServerLog _log;
};
