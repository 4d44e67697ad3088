#include "AppServices.h"

#include "Cooperative.h"
#include "Exceptions.h"

#include <QtGlobal>

namespace {
AppServices* gApp = nullptr;
}

void AppServices::SleepCurrentThread(int ms) {
  platform::Sleep(ms);
}

void AppServices::MsgBox(const QString& text) {
  qWarning("%s", qPrintable(text));
}

FolderHandle AppServices::ApplicationDataHandle() {
  return FolderHandle::Open(ApplicationData());
}

FolderHandle AppServices::TempFolderHandle() {
  FolderHandle held;
  return HeldTempFolder(held, TempFolder(), [this] { return ApplicationDataHandle(); });
}

FolderHandle HeldTempFolder(FolderHandle& held, const FolderItem& temp,
                            const std::function<FolderHandle()>& parent) {
  if (temp.IsNil()) return {};
  if (held && held.StillAt(temp)) return held;
  held = parent().MakeFolder(temp.Name(), Access::Private);
  return held;
}

AppServices& App() {
  if (!gApp) throw NilObjectException(QStringLiteral("App"));
  return *gApp;
}

bool HasApp() {
  return gApp != nullptr;
}

void SetApp(AppServices* app) {
  gApp = app;
}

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

StandInApp::StandInApp(const FolderHandle& dataFolder, QString programName)
    : StandInApp(dataFolder.Item(), std::move(programName)) {
  _dataHandle = dataFolder;
}

StandInApp::~StandInApp() {
  if (gApp == this) gApp = nullptr;
}

ServerLog& StandInApp::ServerLoggerFWS() {
  return *_recorder;
}

// Never made again by its path once held: whatever is put there later is not the data folder.
FolderItem StandInApp::ApplicationData() {
  ApplicationDataHandle();
  return _data;
}

FolderHandle StandInApp::ApplicationDataHandle() {
  if (!_dataHandle) {
    _data.CreateAsFolderPath();
    _dataHandle = FolderHandle::Open(_data);
  }
  return _dataHandle;
}

FolderItem StandInApp::TempFolder() {
  TempFolderHandle();
  return _data.Child(QStringLiteral("Temp"));
}

FolderHandle StandInApp::TempFolderHandle() {
  return HeldTempFolder(_tempHandle, _data.Child(QStringLiteral("Temp")),
                        [this] { return ApplicationDataHandle(); });
}
