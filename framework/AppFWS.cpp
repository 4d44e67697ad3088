#include "AppFWS.h"

#include "AppFWSServerSettings.h"
#include "AppHelper.h"
#include "Completion.h"
#include "Cooperative.h"
#include "EventLoopPost.h"
#include "Exceptions.h"
#include "LostDisplay.h"
#include "RunModal.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"
#include "UncaughtExceptions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#ifndef SNAPWICK_VERSION_MAJOR
#error "the build passes the version parts"
#endif

const QString AppFWS::CompanyKeySettingKey = QStringLiteral("Server/CompanyKey");
const QString AppFWS::ServerUrlSettingKey = QStringLiteral("Server/Url");
// No server until the settings name one: every call then fails at once, sending nothing.
const QString AppFWS::DefaultServerUrl;

AppFWS::AppFWS() : _eventContext(std::make_unique<QObject>()) {}

AppFWS::~AppFWS() {
  if (_serverSettings) FrameworkServerSettings::Install(nullptr);
  if (_opened) platform::SetUncaughtExceptionHandler(std::move(_previousHandler));
  if (HasApp() && &App() == this) SetApp(nullptr);
}

ServerLog& AppFWS::ServerLoggerFWS() {
  if (_serverLogger) return *_serverLogger;
  return _nullServerLog;
}

void AppFWS::SetServerLoggerFWS(std::shared_ptr<ServerLog> logger) {
  _serverLogger = std::move(logger);
}

FolderItem AppFWS::ApplicationData() {
  return AppHelper::ApplicationData(*this);
}

// Opened once: the data folder's files stay in it whatever its path names
// later. It holds the logs, the preferences and copies of the device's files:
// a folder that an earlier run left open to others is tightened.
FolderHandle AppFWS::ApplicationDataHandle() {
  if (!_dataHandle) _dataHandle = FolderHandle::MakePrivateFolder(ApplicationData());
  return _dataHandle;
}

FolderItem AppFWS::TempItem() {
  if (!_tempFolder) _tempFolder = ApplicationData().Child(QStringLiteral("Temp"));
  return _tempFolder;
}

FolderHandle AppFWS::ParentHandleOf(const FolderItem& item) {
  const FolderItem parent = item.Parent();
  return parent == ApplicationData() ? ApplicationDataHandle() : FolderHandle::Open(parent);
}

FolderItem AppFWS::TempFolder() {
  TempFolderHandle();
  return _tempFolder;
}

FolderHandle AppFWS::TempFolderHandle() {
  const FolderItem temp = TempItem();
  return HeldTempFolder(_tempHandle, temp, [&] { return ParentHandleOf(temp); });
}

QString AppFWS::ProgramName() const {
  return AppHelper::Name(*this);
}

QString AppFWS::LongVersion() const {
  return QStringLiteral("%1.%2.%3").arg(MajorVersion()).arg(MinorVersion()).arg(BugVersion());
}

QString AppFWS::ShortVersion() const {
  return QStringLiteral("%1.%2").arg(MajorVersion()).arg(MinorVersion());
}

int AppFWS::MajorVersion() {
  return SNAPWICK_VERSION_MAJOR;
}
int AppFWS::MinorVersion() {
  return SNAPWICK_VERSION_MINOR;
}
int AppFWS::BugVersion() {
  return SNAPWICK_VERSION_PATCH;
}
bool AppFWS::IsReleaseBuild() {
  return true;
}

FolderItem AppFWS::ExecutableFile() const {
  if (QCoreApplication::instance()) return FolderItem(QCoreApplication::applicationFilePath());
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  if (self.isEmpty()) throw NilObjectException(QStringLiteral("AppFWS.ExecutableFile: no executable file"));
  return FolderItem(self);
}

void AppFWS::ReadServerSettings() {
  CompanyKey = Settings::Text(CompanyKeySettingKey);
  ServerUrl = Settings::Text(ServerUrlSettingKey, DefaultServerUrl);
}

void AppFWS::OpenMainWindow() {
  Event_OpenMainWindow();
}

std::shared_ptr<Picture> AppFWS::ReturnProgramIcon(int width, int height) const {
  if (!ProgramIcon || width <= 0 || height <= 0) return nullptr;
  return std::make_shared<Picture>(
      ProgramIcon->Image().scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

QString AppFWS::DisplayCompanyUrl() const {
  static const QString prefix = QStringLiteral("http://www.");
  QString url = CompanyUrl;
  const qsizetype at = url.indexOf(prefix);
  if (at >= 0) url.remove(at, prefix.size());
  return url;
}

void AppFWS::MsgBox(const QString& text) {
  // A fiber never opens a modal window: the box opens on the event loop while
  // the fiber waits for it to close.
  auto show = [text] {
    RunModalOverHost<QMessageBox>([&text](QMessageBox& box) {
      box.setTextFormat(Qt::PlainText);
      box.setText(text);
    });
  };
  // From another thread (a phone's call made off the window's thread) the box
  // opens on the event loop, and that thread goes on.
  if (const QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread()) {
    platform::PostToEventLoop(show);
    return;
  }
  if (!platform::InFiber()) {
    show();
    return;
  }
  auto closed = std::make_shared<platform::Completion>();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [show, closed] {
        platform::Guard(show);
        closed->Set();
      },
      Qt::QueuedConnection);
  while (!closed->Wait(60 * 60 * 1000)) {
  }
}

AppFWS& AppAsFWS() {
  auto* app = dynamic_cast<AppFWS*>(&App());
  if (!app) throw IllegalCastException(QStringLiteral("the application object is not an AppFWS"));
  return *app;
}
