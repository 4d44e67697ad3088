#include "FolderLaunch.h"

#include "UncaughtExceptions.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {
int gPending = 0;
} // namespace

void FolderLaunch::Start(const QString& folder, std::function<void()> notOpened) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    // Without xdg-open Qt knows no launcher that would start and then fail:
    // its answer can be taken as it is.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) && notOpened) notOpened();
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

FolderLaunch::FolderLaunch(QString folder, QString opener, std::function<void()> notOpened)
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
  if (answered && query.readAllStandardOutput().trimmed().isEmpty()) return Fail();
  RunOpener();
}

void FolderLaunch::RunOpener() {
  QProcess* process = NewProcess();
  // The file manager that xdg-open starts inherits these: no pipe of ours that
  // it could write into once we stopped reading.
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) platform::Guard([this] { Fail(); });
  });
  connect(process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    platform::Guard([&] { status == QProcess::NormalExit && code == 0 ? Finish() : Fail(); });
  });
  process->start(_opener, {_folder});
}

// Counted as pending until the user was told, so that whoever waits for the
// outcome sees it whole.
void FolderLaunch::Fail() {
  const std::function<void()> told = std::move(_notOpened);
  if (told) platform::Guard(told);
  Finish();
}

void FolderLaunch::Finish() {
  if (_finished) return;
  _finished = true;
  --gPending;
  deleteLater();
}
