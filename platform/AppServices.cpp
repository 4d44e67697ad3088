#include "AppServices.h"

#include "Cooperative.h"
#include "Exceptions.h"

#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::atomic<AppServices*> gApp{nullptr};
// Default (no thread) until an application object is installed.
std::atomic<std::thread::id> gAppThread{};

// Made once and never destroyed: a thread left behind may still pass by, to
// be refused, while the program's statics go.
struct Gate {
  std::mutex Lock;
  std::condition_variable Left;
  int Inside = 0;
  bool Closed = false;
};

Gate& TheGate() {
  static auto* gate = new Gate;
  return *gate;
}

// Closes the gate once the passes under way have left; `change` runs then.
template <class F> void CloseAnd(F&& change) {
  Gate& gate = TheGate();
  std::unique_lock lock(gate.Lock);
  gate.Closed = true;
  gate.Left.wait(lock, [&] { return gate.Inside == 0; });
  change();
}

} // namespace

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
  // Another thread is refused here once the quit has begun; the reference it
  // gets before is only good for a use as short as a pass's (AppGatePass).
  const AppGatePass pass;
  AppServices* app = gApp.load();
  if (!app) throw NilObjectException(QStringLiteral("App"));
  return *app;
}

bool HasApp() {
  return gApp.load() != nullptr;
}

void SetApp(AppServices* app) {
  CloseAnd([app] {
    gApp = app;
    if (!app) return;
    gAppThread = std::this_thread::get_id();
    TheGate().Closed = false;
  });
}

void CloseToOtherThreads() {
  CloseAnd([] {});
}

bool OnApplicationThread() {
  const std::thread::id thread = gAppThread.load();
  return thread == std::thread::id() || thread == std::this_thread::get_id();
}

AppGatePass::AppGatePass() {
  if (OnApplicationThread()) return;
  Gate& gate = TheGate();
  const std::lock_guard lock(gate.Lock);
  if (gate.Closed) throw QuitHasBegun{};
  ++gate.Inside;
  _counted = true;
}

AppGatePass::~AppGatePass() {
  if (!_counted) return;
  Gate& gate = TheGate();
  {
    const std::lock_guard lock(gate.Lock);
    --gate.Inside;
  }
  gate.Left.notify_all();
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
  if (gApp.load() == this) SetApp(nullptr);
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
