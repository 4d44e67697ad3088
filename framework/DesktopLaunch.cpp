#include "DesktopLaunch.h"

#include "UncaughtExceptions.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {
int gPending = 0;
} // namespace

void DesktopLaunch::Folder(const QString& folder, NotOpened notOpened) {
  // A desktop that names no program for folders has none: xdg-open would then
  // hand the folder to a web browser or to nothing, and still may answer 0.
  Start(QUrl::fromLocalFile(folder), folder, QStringLiteral("inode/directory"), std::move(notOpened));
}

// xdg-open looks for a web browser itself where the desktop names none, and
// answers that it found none: nothing need be asked first.
void DesktopLaunch::Address(const QUrl& address, NotOpened notOpened) {
  Start(address, address.toString(QUrl::FullyEncoded), QString(), std::move(notOpened));
}

void DesktopLaunch::Start(const QUrl& url, const QString& argument, const QString& handlerType,
                          NotOpened notOpened) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    // Without xdg-open Qt knows no launcher that would start and then fail:
    // its answer can be taken as it is.
    if (!QDesktopServices::openUrl(url) && notOpened) notOpened(Failure::NoProgram);
    return;
  }
  auto* launch = new DesktopLaunch(argument, opener, handlerType, std::move(notOpened));
  const QString query =
      handlerType.isEmpty() ? QString() : QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (query.isEmpty())
    launch->RunOpener();
  else
    launch->AskForHandler(query);
}

int DesktopLaunch::Pending() {
  return gPending;
}

DesktopLaunch::DesktopLaunch(QString argument, QString opener, QString handlerType, NotOpened notOpened)
    : _argument(std::move(argument)), _opener(std::move(opener)), _handlerType(std::move(handlerType)),
      _notOpened(std::move(notOpened)) {
  ++gPending;
}

DesktopLaunch::~DesktopLaunch() {
  if (!_finished) --gPending;
}

QProcess* DesktopLaunch::NewProcess() {
  auto* process = new QProcess(this);
  process->setStandardInputFile(QProcess::nullDevice());
  return process;
}

void DesktopLaunch::AskForHandler(const QString& query) {
  QProcess* process = NewProcess();
  connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) platform::Guard([this] { RunOpener(); });
  });
  connect(process, &QProcess::finished, this,
          [this, process] { platform::Guard([this, process] { HandlerTold(*process); }); });
  process->start(query, {QStringLiteral("query"), QStringLiteral("default"), _handlerType});
}

// A query that failed tells nothing either way: xdg-open's own status decides.
void DesktopLaunch::HandlerTold(QProcess& query) {
  const bool answered = query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0;
  if (answered && query.readAllStandardOutput().trimmed().isEmpty()) return Fail(Failure::NoProgram);
  RunOpener();
}

void DesktopLaunch::RunOpener() {
  QProcess* process = NewProcess();
  // The program that xdg-open starts inherits these: no pipe of ours that
  // it could write into once we stopped reading.
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    // It is there (it was found on the path) but would not run: a program
    // that fails, not a desktop without one.
    if (error == QProcess::FailedToStart) platform::Guard([this] { Fail(Failure::ProgramFailed); });
  });
  connect(process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    platform::Guard([&] { OpenerEnded(code, status); });
  });
  process->start(_opener, {_argument});
}

// xdg-open answers 3 when it found no tool to open it with; any other
// failure, a crash or a kill is the program's own.
void DesktopLaunch::OpenerEnded(int code, QProcess::ExitStatus status) {
  constexpr int kNoToolFound = 3;
  if (status == QProcess::NormalExit && code == 0) return Finish();
  Fail(status == QProcess::NormalExit && code == kNoToolFound ? Failure::NoProgram : Failure::ProgramFailed);
}

// Counted as pending until the user was told, so that whoever waits for the
// outcome sees it whole.
void DesktopLaunch::Fail(Failure failure) {
  const NotOpened told = std::move(_notOpened);
  if (told) platform::Guard([&] { told(failure); });
  Finish();
}

void DesktopLaunch::Finish() {
  if (_finished) return;
  _finished = true;
  --gPending;
  deleteLater();
}
