#include "LogToFileAndWindow.h"

#include "DateHelper.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
LogToFileAndWindow::WindowSink& Sink() {
  static LogToFileAndWindow::WindowSink sink;
  return sink;
}
} // namespace

LogToFileAndWindow::LogToFileAndWindow(FolderItem logLocation) : mLogLocation(std::move(logLocation)) {}

LogToFileAndWindow::LogToFileAndWindow(FolderHandle folder, const QString& name)
    : mLogLocation(folder.ItemOf(name)), _folder(std::move(folder)) {}

LogToFileAndWindow::~LogToFileAndWindow() {
  if (mTextOutput >= 0) ::close(mTextOutput);
}

void LogToFileAndWindow::Log(const QString& text) {
  const QString line = LogWithDateAndTime ? DateHelper::SQLDateTime(Now()) + QLatin1Char(' ') + text : text;
  if (LogToFile && !mLogLocation.IsNil() && !AppendToFile(line))
    qWarning("Could not write to the log file %s", qUtf8Printable(mLogLocation.NativePath()));
  if (LogToWindow && Sink()) Sink()(line);
}

void LogToFileAndWindow::LogDateAndTime() {
  Log(DateHelper::SQLDateTime(Now()));
}

void LogToFileAndWindow::Log(const QString& text, const QString&) {
  Log(text);
}

// Kept open, not made anew for each line: the open is what fails once the
// process has no descriptor left. A file removed meanwhile takes no lines.
bool LogToFileAndWindow::OpenTextOutput() const {
  if (mTextOutput >= 0) {
    struct stat facts {};
    if (::fstat(mTextOutput, &facts) == 0 && facts.st_nlink > 0) return true;
    ::close(std::exchange(mTextOutput, -1));
  }
  if (!_folder) _folder = FolderHandle::Open(mLogLocation.Parent());
  mTextOutput = _folder.OpenFile(mLogLocation.Name(), O_WRONLY | O_APPEND | O_CREAT, Access::Private);
  return mTextOutput >= 0;
}

// Written here, not through QFile: the worker threads reuse descriptor
// numbers, and a close they cannot see (ThreadSanitizer does not look into Qt)
// would look like a race with them. One write per line, appended whole.
bool LogToFileAndWindow::AppendToFile(const QString& line) const {
  const QByteArray bytes = (line + QLatin1Char(EndOfLine)).toUtf8();
  const std::lock_guard lock(_fileLock);
  if (!OpenTextOutput()) return false;
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::write(mTextOutput, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done == bytes.size();
}

QString LogToFileAndWindow::FileName(const QDateTime& start, const QString& programName,
                                     const QString& suffix) {
  return DateHelper::DateTimeFilePath(start) + QLatin1Char(' ') + programName + suffix;
}

void LogToFileAndWindow::SetWindowSink(WindowSink sink) {
  Sink() = std::move(sink);
}
