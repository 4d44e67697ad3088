#include "AppServices.h"

#include "Cooperative.h"
#include "Exceptions.h"

#include <QtGlobal>

namespace {
AppServices* gApp = nullptr;
}

void AppServices::SleepCurrentThread(int ms) { platform::Sleep(ms); }

void AppServices::MsgBox(const QString& text) { qWarning("%s", qPrintable(text)); }

AppServices& App() {
  if (!gApp) throw NilObjectException(QStringLiteral("App"));
  return *gApp;
}

bool HasApp() { return gApp != nullptr; }

void SetApp(AppServices* app) { gApp = app; }

class StandInApp::Recorder : public ServerLog {
public:
  explicit Recorder(StandInApp& owner) : _owner(owner) {}
  void LogMessage(const QString& subject, const QString& text) override {
    _owner.Logged.append({subject, text, false});
  }
  void LogMessageSynchronous(const QString& subject, const QString& text) override {
    _owner.Logged.append({subject, text, true});
  }

private:
  StandInApp& _owner;
};

StandInApp::StandInApp(const FolderItem& dataFolder, QString programName)
    : _recorder(std::make_unique<Recorder>(*this)), _data(dataFolder), _programName(std::move(programName)) {}

StandInApp::~StandInApp() {
  if (gApp == this) gApp = nullptr;
}

ServerLog& StandInApp::ServerLoggerFWS() { return *_recorder; }

FolderItem StandInApp::ApplicationData() {
  _data.CreateAsFolderPath();
  return _data;
}

FolderItem StandInApp::TempFolder() {
  FolderItem temp = ApplicationData().Child(QStringLiteral("Temp"));
  temp.CreateAsFolder();
  return temp;
}
