#pragma once
// The seam through which the lower layers (device, photo and music databases,
// server calls) reach the application object's services without depending on
// widgets. The application base class implements it; tests and tools install a
// stand-in.

#include "FolderHandle.h"
#include "FolderItem.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

// The server log as the lower layers use it.
class ServerLog {
public:
  virtual ~ServerLog() = default;
  // Sends without waiting; reports nothing to the caller.
  virtual void LogMessage(const QString& subject, const QString& text) = 0;
  // Sends and waits for the answer, 10 seconds at most.
  virtual void LogMessageSynchronous(const QString& subject, const QString& text) = 0;
};

// Sends nothing.
class NullServerLog : public ServerLog {
public:
  void LogMessage(const QString&, const QString&) override {}
  void LogMessageSynchronous(const QString&, const QString&) override {}
};

class AppServices {
public:
  virtual ~AppServices() = default;

  virtual ServerLog& ServerLoggerFWS() = 0;
  // The per-version data folder, created when missing.
  virtual FolderItem ApplicationData() = 0;
  // "Temp" inside the data folder, created again when missing.
  virtual FolderItem TempFolder() = 0;
  // The data folder held open (by default opened anew at each call).
  virtual FolderHandle ApplicationDataHandle();
  // "Temp" held open, readable by the user alone; made again when something
  // removed it, refused when something else stands in its place.
  virtual FolderHandle TempFolderHandle();

  virtual QString ProgramName() const = 0;
  virtual QString ProgramID() const { return {}; }
  virtual QString VersionNumber() const { return {}; }
  virtual QString LongVersion() const { return {}; }
  virtual QString ShortVersion() const { return {}; }
  virtual QString CompanyEmail() const { return {}; }
  virtual bool ServerLoggingOnFWS() const { return false; }

  // Pauses the calling thread; other threads go on.
  virtual void SleepCurrentThread(int ms);
  // A message box; headless implementations log the text.
  virtual void MsgBox(const QString& text);
};

// The program's one application object; raises NilObjectException before one
// is installed. Another thread than the one that installed it is refused it
// (QuitHasBegun) once the quit has begun; see the quit's gate below.
AppServices& App();
bool HasApp();
// Installs `app` (not owned) as the application object, on the thread it
// serves (the window's), and opens the quit's gate; null removes it and closes
// the gate.
void SetApp(AppServices* app);

// The quit's gate. The application object and the settings are the window's
// thread's; other threads (a call made for a device off the window's thread,
// which may answer long after the user has quit) reach them only while the
// gate is open. The quit closes it as it begins, and so does the removal of
// the application object: from then on another thread that asks for either is
// refused, and its work ends there. What such a thread needs is better read
// on the window's thread before it starts and handed to it.

// What a refused thread is told. A std::exception, as the threads' own
// handlers expect of anything that may end a piece of their work (an export
// worker's photo, say), whose result nobody waits for any more; work refused
// because the quit has begun is no error (ReportUncaught drops it).
struct QuitHasBegun : std::exception {
  const char* what() const noexcept override { return "the quit has begun"; }
};

// Closes the gate, and waits for the passes of other threads under way (each
// short, see AppGatePass): the quit's first step. Any thread but one inside a pass.
void CloseToOtherThreads();
// On the thread the application object was installed on, or on any thread
// while none ever was.
bool OnApplicationThread();

// One use of the application object or the settings by another thread, from
// its making to its end: refused with QuitHasBegun once the gate is closed,
// and waited for by the gate's close. What it covers is short and waits
// neither for a device nor for the window's thread. On the application's own
// thread it does nothing.
class AppGatePass {
public:
  AppGatePass();
  ~AppGatePass();
  AppGatePass(const AppGatePass&) = delete;
  AppGatePass& operator=(const AppGatePass&) = delete;

private:
  bool _counted = false;
};

// An application object for tests and headless tools: a data folder of its own,
// a server log that records what it is given instead of sending it.
class StandInApp : public AppServices {
public:
  explicit StandInApp(const FolderItem& dataFolder, QString programName = QStringLiteral("Snapwick"));
  // A data folder already made and held.
  explicit StandInApp(const FolderHandle& dataFolder, QString programName = QStringLiteral("Snapwick"));
  ~StandInApp() override;

  struct LoggedMessage {
    QString Subject;
    QString Text;
    bool Synchronous = false;
  };
  QList<LoggedMessage> Logged;
  QStringList MessageBoxes;

  ServerLog& ServerLoggerFWS() override;
  // Made at the first call, and held open from then on.
  FolderItem ApplicationData() override;
  FolderItem TempFolder() override;
  FolderHandle ApplicationDataHandle() override;
  FolderHandle TempFolderHandle() override;
  QString ProgramName() const override { return _programName; }
  QString ProgramID() const override { return QStringLiteral("ARNUK10.2.0.1"); }
  QString VersionNumber() const override { return QStringLiteral("10.2 Release 1"); }
  QString LongVersion() const override { return QStringLiteral("10.2.0"); }
  QString ShortVersion() const override { return QStringLiteral("10.2"); }
  bool ServerLoggingOnFWS() const override { return true; }
  void MsgBox(const QString& text) override { MessageBoxes << text; }

private:
  class Recorder;
  std::unique_ptr<Recorder> _recorder;
  FolderItem _data;
  FolderHandle _dataHandle;
  FolderHandle _tempHandle;
  QString _programName;
};

// `held` while it still stands at `temp`; otherwise "Temp" made again (private)
// in the folder `parent` gives.
FolderHandle HeldTempFolder(FolderHandle& held, const FolderItem& temp,
                            const std::function<FolderHandle()>& parent);
