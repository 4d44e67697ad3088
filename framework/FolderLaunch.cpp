#include "FolderLaunch.h"

#include "UncaughtExceptions.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {
int gPending = 0;
} // namespace

void FolderLaunch::Start(const QString& folder, NotOpened notOpened) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    // Without xdg-open Qt knows no launcher that would start and then fail:
    // its answer can be taken as it is.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) && notOpened) notOpened(Failure::NoProgram);
    return;
  }
  auto* launch = new FolderLaunch(folder, opener, std::move(notOpened));
  const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (query.isEmpty())
    launch->RunOpener();
  else
    launch->AskForHandler(query);
}

int FolderLaunch::Pending() {
  return gPending;
}

FolderLaunch::FolderLaunch(QString folder, QString opener, NotOpened notOpened)
    : _folder(std::move(folder)), _opener(std::move(opener)), _notOpened(std::move(notOpened)) {
  ++gPending;
}

FolderLaunch::~FolderLaunch() {
  if (!_finished) --gPending;
}

QProcess* FolderLaunch::NewProcess() {
  auto* process = new QProcess(this);
  process->setStandardInputFile(QProcess::nullDevice());
  return process;
}

// A desktop that names no program for folders has none: xdg-open would then
// hand the folder to a web browser or to nothing, and still may answer 0.
void FolderLaunch::AskForHandler(const QString& query) {
  QProcess* process = NewProcess();
  connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) platform::Guard([this] { RunOpener(); });
  });
  connect(process, &QProcess::finished, this,
          [this, process] { platform::Guard([this, process] { HandlerTold(*process); }); });
  process->start(query, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")});
}

// A query that failed tells nothing either way: xdg-open's own status decides.
void FolderLaunch::HandlerTold(QProcess& query) {
  const bool answered = query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0;
  if (answered && query.readAllStandardOutput().trimmed().isEmpty()) return Fail(Failure::NoProgram);
  RunOpener();
}

void FolderLaunch::RunOpener() {
  QProcess* process = NewProcess();
  // The file manager that xdg-open starts inherits these: no pipe of ours that
  // it could write into once we stopped reading.
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    // It is there (it was found on the path) but would not run: a program
    // for folders that fails, not a desktop without one.
    if (error == QProcess::FailedToStart) platform::Guard([this] { Fail(Failure::ProgramFailed); });
  });
  connect(process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    platform::Guard([&] { OpenerEnded(code, status); });
  });
  process->start(_opener, {_folder});
}

// xdg-open answers 3 when it found no tool to open the folder with; any other
// failure, a crash or a kill is the program's own.
void FolderLaunch::OpenerEnded(int code, QProcess::ExitStatus status) {
  constexpr int kNoToolFound = 3;
  if (status == QProcess::NormalExit && code == 0) return Finish();
  Fail(status == QProcess::NormalExit && code == kNoToolFound ? Failure::NoProgram : Failure::ProgramFailed);
}

// Counted as pending until the user was told, so that whoever waits for the
// outcome sees it whole.
void FolderLaunch::Fail(Failure failure) {
  const NotOpened told = std::move(_notOpened);
  if (told) platform::Guard([&] { told(failure); });
  Finish();
}

void FolderLaunch::Finish() {
  if (_finished) return;
  _finished = true;
  --gPending;
  deleteLater();
}
