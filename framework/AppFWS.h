#pragma once
// The framework's application class: its settings (filled by the program's
// subclass in OpenBefore) and services (folders, loggers, server logger), read
// everywhere through the application object. It is the AppServices seam that
// the lower layers see.

#include "AppServices.h"
#include "FolderItem.h"
#include "Picture.h"
#include "UncaughtExceptions.h"

#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

class AppFWSServerSettings;
class LostDisplay;
class SingleInstance;
namespace platform {
class TerminationSignals;
}
class HelperWindowFWS;
class LogToFileAndWindow;
class QMenuBar;
class QMenu;
class QObject;

class AppFWS : public AppServices {
public:
  AppFWS();
  ~AppFWS() override;
  AppFWS(const AppFWS&) = delete;
  AppFWS& operator=(const AppFWS&) = delete;

  // Settings and services. Those that the AppServices seam also answers are
  // read through its functions and written through Set… below.
  std::shared_ptr<LogToFileAndWindow> Logger;
  FolderItem LogFolder;
  FolderItem BackupFolder;
  QPointer<QMenuBar> MenuBarFWS;
  bool FeedbackShowAtClose = false;
  QString CompanyKey;
  QString CompanyName;
  QString CompanyUrl;
  QString ProgramYear;
  QString EulaPictureUrl;
  std::shared_ptr<Picture> EulaPicture;
  std::shared_ptr<Picture> ProgramIcon;
  std::shared_ptr<Picture> FeedbackPicture;
  QString FeedbackPictureUrl;
  QString FeedbackErrorMessage;
  bool FeedbackAlwaysShow = false;
  QString FeedbackRegularMessage;
  QString ServerUrl;
  std::shared_ptr<LogToFileAndWindow> LoggerFWSSystem;
  QString XMLRPCVersion;
  QString EulaText;
  QString ProgramEncryptionSeed;

  // --- the AppServices seam
  // The held server logger; one that sends nothing until SetServerLoggerFWS.
  ServerLog& ServerLoggerFWS() override;
  // The per-version data folder (AppHelper::ApplicationData).
  FolderItem ApplicationData() override;
  // "Temp" of the data folder, made again when something deleted it.
  FolderItem TempFolder() override;
  // The data folder, opened once and held for the rest of the run.
  FolderHandle ApplicationDataHandle() override;
  FolderHandle TempFolderHandle() override;
  QString ProgramName() const override;
  QString ProgramID() const override { return _programID; }
  QString VersionNumber() const override { return _versionNumber; }
  QString LongVersion() const override;
  QString ShortVersion() const override;
  QString CompanyEmail() const override { return _companyEmail; }
  bool ServerLoggingOnFWS() const override { return _serverLoggingOn; }
  void MsgBox(const QString& text) override;

  void SetServerLoggerFWS(std::shared_ptr<ServerLog> logger);
  bool HasServerLoggerFWS() const { return _serverLogger != nullptr; }
  void SetTempFolder(const FolderItem& folder) {
    _tempFolder = folder;
    _tempHandle = {};
  }
  void SetProgramID(const QString& id) { _programID = id; }
  void SetVersionNumber(const QString& version) { _versionNumber = version; }
  void SetCompanyEmail(const QString& email) { _companyEmail = email; }
  void SetServerLoggingOnFWS(bool on) { _serverLoggingOn = on; }

  // The version parts from the build.
  static int MajorVersion();
  static int MinorVersion();
  static int BugVersion();
  static bool IsReleaseBuild();

  // The program's executable file; the program name is its file name.
  virtual FolderItem ExecutableFile() const;

  // The company key and the server address come from the settings file, not
  // from the code; the program calls this in OpenBefore. Neither is ever logged.
  void ReadServerSettings();
  static const QString CompanyKeySettingKey;
  static const QString ServerUrlSettingKey;
  static const QString DefaultServerUrl;

  // Feedback can be sent only to a server named in the settings file.
  bool HasFeedbackServer() const { return !ServerUrl.trimmed().isEmpty(); }
  // What "Submit Feedback" says when no server is set.
  static QString NoFeedbackServerMessage();

  // Raises OpenMainWindow, in which the program pushes its first own page.
  void OpenMainWindow();
  // ProgramIcon scaled to width x height without smoothing; null without an icon
  // or for a size that is not positive.
  std::shared_ptr<Picture> ReturnProgramIcon(int width, int height) const;
  // CompanyUrl with its first "http://www." taken out.
  QString DisplayCompanyUrl() const;

  // Start-up: the program's settings, the data folder's children, the log
  // files, the server logger, the Help menu and the first page. An exception
  // ends it where it happened and goes to the uncaught-exception handler.
  void Open();

  // The framework's quit. The quit sequence runs from the event loop (never
  // from inside the handler that asked for it, which may belong to a page that
  // the quit destroys) and ends the event loop with status 0. It runs once.
  virtual void Quit();
  bool IsQuitting() const { return _quitting; }

  // Logs and reports an exception that nothing caught and offers the feedback
  // window; the program goes on. Never throws.
  void HandleUncaughtException(std::exception_ptr error) noexcept;

  // The readable text of an uncaught exception: its cleaned call stack.
  static QString UncaughtExceptionText(std::exception_ptr error);

  // The framework's menu actions; each answers true when it handled the item.
  virtual bool _AboutMenuItemFWS_Action();
  virtual bool _FeedbackMenuItemFWS_Action();
  virtual bool _ExportLogMenuItemFWS_Action();
  // Calls the action bound to a menu item's name; false for an unbound name.
  bool HandleMenuItem(const QString& itemName);

  // The windows that the server layer supplies. The program's subclass makes
  // them; without one, the update check counts as ended at once and no
  // feedback window is shown.
  virtual HelperWindowFWS* NewCheckForUpdateFWS() { return nullptr; }
  virtual void ShowFeedbackWindowFWS(const QString& message) { (void)message; }
  // The server logger that start-up makes and keeps for the whole run.
  virtual std::shared_ptr<ServerLog> NewServerLoggerFWS();
  // Shows the update-check page with keep, or opens the main window without one.
  void ShowCheckForUpdate();

  // Deletes "Temp" with everything in it, but only while it lies inside the
  // per-version data folder, and never through a link.
  void DeleteTempFolder();

  // Events: the program's subclass overrides the ones it handles.
  virtual void Event_OpenAfter() {}
  virtual void Event_Activate() {}
  virtual void Event_CancelClose() {}
  virtual void Event_Close() {}
  virtual void Event_Deactivate() {}
  virtual void Event_EnableMenuItems() {}
  virtual void Event_HandleAppleEvent() {}
  virtual void Event_NewDocument() {}
  virtual void Event_OpenDocument() {}
  virtual void Event_UnhandledException() {}
  virtual void Event_OpenBefore() {}
  virtual void Event_OpenMainWindow() {}

protected:
  // The part of the quit that the event loop runs; ends with the event loop's exit.
  virtual void RunQuitSequence();
  // Ends the event loop (tests replace it).
  virtual void ExitEventLoop(int status);
  // Ends the process at once, where no event loop will turn again (the display went away).
  virtual void EndProcess(int status);
  // The quit where the program's X display went away under it (LostDisplay).
  void QuitOnLostDisplay();

private:
  void SetTheMenuBar();
  void PassOnActivation();
  bool TakeRunningCopyLock();
  bool BringHostWindowToFront();
  void QuitOnSignal();
  void QuitStep(const std::function<void()>& action) noexcept;
  void EndWithoutDisplay();
  void StartUpFolders();
  void StartUpLogs();
  FolderItem TempItem();
  FolderHandle ParentHandleOf(const FolderItem& item);
  void ShowFirstPage();
  void OfferFeedbackAfterError() noexcept;
  void LogHandlerFailure(const QString& what) noexcept;

  // Context of the calls this object posts to the event loop: they are dropped
  // when the object goes first.
  std::unique_ptr<QObject> _eventContext;
  std::unique_ptr<AppFWSServerSettings> _serverSettings;
  std::unique_ptr<SingleInstance> _runningCopy;
  std::unique_ptr<platform::TerminationSignals> _signals;
  std::unique_ptr<LostDisplay> _lostDisplay;
  platform::UncaughtHandler _previousHandler;
  bool _opened = false;
  // The depth of event loops that Open ran in: the quit runs there, never
  // inside a modal window's loop.
  int _openLoopLevel = 0;

  bool _quitting = false;
  bool _quitSequenceBegun = false;
  bool _quittingOnSignal = false;
  bool _displayLost = false;
  bool _showingErrorFeedback = false;
  QPointer<QMenu> _helpMenu;
  std::shared_ptr<ServerLog> _serverLogger;
  NullServerLog _nullServerLog;
  FolderItem _tempFolder;
  FolderHandle _dataHandle;
  FolderHandle _tempHandle;
  FolderHandle _logFolder;
  QString _programID;
  QString _versionNumber;
  QString _companyEmail;
  bool _serverLoggingOn = true;
};

// The installed application object as an AppFWS; IllegalCastException when it is not one.
AppFWS& AppAsFWS();
