// AppFWS: start-up, the quit sequence and the handler of uncaught exceptions.
#include "AppFWS.h"
#include "AppFWSServerSettings.h"
#include "BPrefs.h"
#include "DestinationDisk.h"
#include "EulaWindowFWS.h"
#include "Exceptions.h"
#include "FWSPrefs.h"
#include "FenwoldLogger.h"
#include "HelperWindowFWS.h"
#include "LogToFileAndWindow.h"
#include "LostDisplay.h"
#include "MainWindowFWS.h"
#include "ProgramEndWaits.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "StackCleaner.h"
#include "TerminationSignals.h"
#include "UncaughtExceptions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QtDebug>
#include <cstdio>
#include <cstdlib>

namespace {

const QString kUnhandledExceptionSubject = QStringLiteral("UnhandledExceptionFWS");
const QString kProgramCloseSubject = QStringLiteral("ProgramCloseFWS");

QString CanonicalPath(const QString& path) {
  return QFileInfo(path).canonicalFilePath();
}

// What a failure inside the crash handler or the quit says; it must not throw.
QString DescribeCurrent() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("an exception of an unknown type");
  }
}

// How often a quit on a signal looks again whether the modal windows it closed
// have ended their event loops.
constexpr int kModalLoopsEndedCheckMs = 20;

// The longest the end waits for what the pages left to other threads as they
// went (ProgramEndWaits). Each of those gives up on its own once its disk
// does not answer; this only ends the wait for a disk that answers slowly.
int EndWaitsMostMs() {
  return platform::DestinationDisk::PatienceMs();
}

int EventLoopLevel() {
  return QThread::currentThread()->loopLevel();
}

// Ends the event loops of the modal windows and pop-up menus open now.
void CloseModalWindows() {
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible() && dialog->isModal())
      dialog->reject();
}

} // namespace

void AppFWS::Open() {
  _opened = true;
  _openLoopLevel = EventLoopLevel();
  _previousHandler = platform::SetUncaughtExceptionHandler(
      [this](std::exception_ptr error) { HandleUncaughtException(error); });
  FWSPrefs::SetProgramEncryptionSeedSource([this] { return ProgramEncryptionSeed; });
  PassOnActivation();
  platform::Guard([this] {
    Event_OpenBefore();
    if (!TakeRunningCopyLock()) return;
    _signals = std::make_unique<platform::TerminationSignals>([this](int) { QuitOnSignal(); });
    _lostDisplay = std::make_unique<LostDisplay>([this] { QuitOnLostDisplay(); });
    _serverSettings = std::make_unique<AppFWSServerSettings>(*this);
    FrameworkServerSettings::Install(_serverSettings.get());
    StartUpFolders();
    StartUpLogs();
    SetServerLoggerFWS(NewServerLoggerFWS());
    SetTheMenuBar();
    ShowFirstPage();
    Event_OpenAfter();
  });
}

// A second copy would share "Temp" with the running one, whose quit would
// delete the files this one reads: it touches nothing, brings the running
// copy's window to the front, or says why it ends, and ends.
bool AppFWS::TakeRunningCopyLock() {
  // Private before anything is made in it.
  ApplicationDataHandle();
  _runningCopy = std::make_unique<SingleInstance>(ApplicationData());
  QString failure;
  try {
    if (_runningCopy->Acquire([this] { return BringHostWindowToFront(); })) return true;
  } catch (const IOException& e) {
    failure = e.Message;
  }
  _quitting = true; // no quit sequence: "Temp" may belong to a running copy
  if (!failure.isEmpty())
    MsgBox(ProgramName() + QStringLiteral(" cannot start: ") + failure + u'.');
  else if (!_runningCopy->AskRunningCopyToShow())
    MsgBox(ProgramName() + QStringLiteral(" is already running. Only one copy of it can run at a time."));
  ExitEventLoop(failure.isEmpty() ? 0 : 1);
  return false;
}

// A logout or `kill` quits as File Quit does, within the quit's own time
// limits: no window waits for the user then. A signal may come while a modal
// window (the About box, a message box) runs its own event loop inside the
// program's; the quit destroys the windows such a loop belongs to, so those
// windows are closed first and the quit waits until their loops have ended.
void AppFWS::QuitOnSignal() {
  if (_quitting) return;
  _quittingOnSignal = true;
  if (EventLoopLevel() <= _openLoopLevel) {
    Quit();
    return;
  }
  CloseModalWindows();
  QTimer::singleShot(kModalLoopsEndedCheckMs, _eventContext.get(),
                     [this] { platform::Guard([this] { QuitOnSignal(); }); });
}

// No window once the quit has begun: the new start then says that this one runs.
bool AppFWS::BringHostWindowToFront() {
  if (!MainWindowFWS::HasInstance()) return false;
  MainWindowFWS& host = MainWindowFWS::Instance();
  host.setWindowState(host.windowState() & ~Qt::WindowMinimized);
  host.show();
  host.raise();
  host.activateWindow();
  return true;
}

void AppFWS::PassOnActivation() {
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!gui) return;
  QObject::connect(gui, &QGuiApplication::applicationStateChanged, _eventContext.get(),
                   [this](Qt::ApplicationState state) {
                     platform::Guard([this, state] {
                       if (state == Qt::ApplicationActive)
                         Event_Activate();
                       else if (state == Qt::ApplicationInactive)
                         Event_Deactivate();
                     });
                   });
}

std::shared_ptr<ServerLog> AppFWS::NewServerLoggerFWS() {
  return std::make_shared<FenwoldLogger>();
}

// The log files hold photo data and "Temp" copies of the device's files: they,
// like the whole data folder and "Backup", are the user's alone, and so are
// the settings with the company key.
void AppFWS::StartUpFolders() {
  Settings::MakePrivate();
  const FolderItem data = ApplicationData();
  const FolderHandle held = ApplicationDataHandle();
  LogFolder = data.Child(QStringLiteral("Logs"));
  _logFolder = held.MakeFolder(LogFolder.Name(), Access::Private);
  BackupFolder = data.Child(QStringLiteral("Backup"));
  held.MakeFolder(BackupFolder.Name(), Access::Private);
  _tempFolder = data.Child(QStringLiteral("Temp"));
  DeleteTempFolder();
  TempFolderHandle();
}

void AppFWS::StartUpLogs() {
  // One moment for both names, so the two files of a run carry the same stamp.
  const QDateTime start = QDateTime::currentDateTime();
  const QString name = ProgramName();
  const auto logger = [this](const QString& fileName) {
    return _logFolder ? std::make_shared<LogToFileAndWindow>(_logFolder, fileName)
                      : std::make_shared<LogToFileAndWindow>(LogFolder.Child(fileName));
  };
  Logger = logger(LogToFileAndWindow::FileName(start, name));
  Logger->LogToFile = true;
  Logger->LogWithDateAndTime = true;
  LoggerFWSSystem = logger(LogToFileAndWindow::FileName(start, name, QStringLiteral(" System Log.txt")));
  LoggerFWSSystem->LogToFile = true;
  LoggerFWSSystem->LogWithDateAndTime = true;
  // A damaged "Prefs" is set aside at the first read, which comes after this:
  // say so in the program's own log, where a report of the problem will look.
  BPrefs::SetProblemLog([logger = std::weak_ptr<LogToFileAndWindow>(Logger)](const QString& text) {
    if (const auto log = logger.lock())
      log->Log(text);
    else
      qWarning("%s", qUtf8Printable(text));
  });
}

void AppFWS::ShowFirstPage() {
  if (!FWSPrefs::IsEulaAccepted())
    (new EulaWindowFWS())->Show(true);
  else
    ShowCheckForUpdate();
}

void AppFWS::ShowCheckForUpdate() {
  if (HelperWindowFWS* page = NewCheckForUpdateFWS())
    page->Show(true);
  else
    OpenMainWindow();
}

void AppFWS::DeleteTempFolder() {
  if (!_tempFolder || !_tempFolder.EntryExists()) return;
  const QString root = CanonicalPath(ApplicationData().NativePath());
  const QFileInfo temp(_tempFolder.NativePath());
  const QString parent = CanonicalPath(temp.absolutePath());
  const QString name = temp.fileName();
  const bool inside = !root.isEmpty() && (parent == root || parent.startsWith(root + u'/')) &&
                      !name.isEmpty() && name != u'.' && name != QStringLiteral("..");
  if (!inside)
    throw IOException(
        QStringLiteral("AppFWS.DeleteTempFolder: refused \"%1\": expected a folder inside \"%2\"")
            .arg(temp.filePath(), root));
  _tempHandle = {};
  ParentHandleOf(_tempFolder).RemoveAll(name);
}

void AppFWS::Quit() {
  if (_quitting) return;
  _quitting = true;
  if (!QCoreApplication::instance()) {
    RunQuitSequence();
    return;
  }
  QMetaObject::invokeMethod(
      _eventContext.get(), [this] { RunQuitSequence(); }, Qt::QueuedConnection);
}

void AppFWS::RunQuitSequence() {
  _quitSequenceBegun = true;
  // Threads left behind (a call to a phone that answers after the user has
  // quit) may still run once this object and the application's statics are
  // gone: from here on they are refused both, and the settings.
  CloseToOtherThreads();
  QuitStep([this] { Event_CancelClose(); });
  // The pages' threads end with their pages, before their files in "Temp" go.
  QuitStep([] { MainWindowFWS::DestroyInstance(); });
  QuitStep([this] { DeleteTempFolder(); });
  // Without a display no window opens, and no event loop turns for an answer.
  QuitStep([this] {
    if (FeedbackShowAtClose && !FWSPrefs::IsFeedbackSubmitted() && HasFeedbackServer() &&
        !_quittingOnSignal && !_displayLost)
      ShowFeedbackWindowFWS(FeedbackRegularMessage);
  });
  QuitStep([this] {
    if (!_displayLost) ServerLoggerFWS().LogMessageSynchronous(kProgramCloseSubject, QString());
  });
  QuitStep([] { platform::ProgramEndWaits::AwaitAll(EndWaitsMostMs()); });
  QuitStep([this] { Event_Close(); });
  if (_displayLost) return EndWithoutDisplay();
  ExitEventLoop(0);
}

// The quit is never cancelled: a failing step is logged and the next one runs.
void AppFWS::QuitStep(const std::function<void()>& action) noexcept {
  try {
    action();
  } catch (...) {
    LogHandlerFailure(DescribeCurrent());
  }
}

// The display went away (LostDisplay): Qt would end the process as soon as
// this returns, and no event loop turns again. The quit runs here and now,
// and ends the process itself; one that had begun (and lost its display
// while a window of it, or the wait for the server's answer, ran an event
// loop of its own) is taken to its end.
void AppFWS::QuitOnLostDisplay() {
  _displayLost = true;
  _quitting = true;
  if (!_quitSequenceBegun) return RunQuitSequence();
  QuitStep([] { MainWindowFWS::DestroyInstance(); });
  QuitStep([this] { DeleteTempFolder(); });
  QuitStep([] { platform::ProgramEndWaits::AwaitAll(EndWaitsMostMs()); });
  EndWithoutDisplay();
}

// What the end of the program lets go of (the running-copy lock) goes now,
// and the program ends itself: left to Qt, the end would destroy the
// program's statics under the threads that still use them.
void AppFWS::EndWithoutDisplay() {
  QuitStep([this] { _runningCopy.reset(); });
  EndProcess(1);
}

void AppFWS::EndProcess(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

void AppFWS::ExitEventLoop(int status) {
  QCoreApplication::exit(status);
}

QString AppFWS::UncaughtExceptionText(std::exception_ptr error) {
  if (!error) return QStringLiteral("(no exception)");
  try {
    std::rethrow_exception(error);
  } catch (const RuntimeException& e) {
    const QStringList lines = StackCleaner::CleanStack(e);
    if (!lines.isEmpty()) return lines.join(QLatin1Char(LogToFileAndWindow::EndOfLine));
    return QString::fromUtf8(e.TypeName()) + QStringLiteral(": ") + e.Message;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("an exception of an unknown type");
  }
}

void AppFWS::HandleUncaughtException(std::exception_ptr error) noexcept {
  try {
    DeleteTempFolder();
  } catch (...) {
    LogHandlerFailure(DescribeCurrent());
  }
  QString text;
  try {
    text = UncaughtExceptionText(error);
    if (Logger)
      Logger->Log(text);
    else
      qWarning().noquote() << text;
    ServerLoggerFWS().LogMessage(kUnhandledExceptionSubject, text);
  } catch (...) {
    LogHandlerFailure(DescribeCurrent());
  }
  OfferFeedbackAfterError();
}

void AppFWS::OfferFeedbackAfterError() noexcept {
  // The handler may run inside a catch block, where no nested event loop may
  // start: the window opens from the event loop. One window answers a burst of
  // errors; the later ones are logged and reported all the same.
  if (_showingErrorFeedback || !QCoreApplication::instance()) return;
  _showingErrorFeedback = true;
  QMetaObject::invokeMethod(
      _eventContext.get(),
      [this] {
        const bool saved = FeedbackAlwaysShow;
        FeedbackAlwaysShow = true;
        try {
          // Without a server the window's Submit could only wait forever.
          if (HasFeedbackServer())
            ShowFeedbackWindowFWS(FeedbackErrorMessage);
          else
            MsgBox(QStringLiteral("An unexpected error has occurred; it has been written to the log.\n\n") +
                   NoFeedbackServerMessage());
        } catch (...) {
          LogHandlerFailure(DescribeCurrent());
        }
        FeedbackAlwaysShow = saved;
        _showingErrorFeedback = false;
      },
      Qt::QueuedConnection);
}

void AppFWS::LogHandlerFailure(const QString& what) noexcept {
  try {
    const QString line = QStringLiteral("The handler of an uncaught exception failed: ") + what;
    if (Logger)
      Logger->Log(line);
    else
      qWarning().noquote() << line;
  } catch (...) {
  }
}
