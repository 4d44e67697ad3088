#include "LogToFileAndWindow.h"

#include "DateHelper.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
LogToFileAndWindow::WindowSink& Sink() {
  static LogToFileAndWindow::WindowSink sink;
  return sink;
}
} // namespace

LogToFileAndWindow::LogToFileAndWindow(FolderItem logLocation) : mLogLocation(std::move(logLocation)) {}

LogToFileAndWindow::LogToFileAndWindow(FolderHandle folder, const QString& name)
    : mLogLocation(folder.ItemOf(name)), _folder(std::move(folder)) {}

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

bool LogToFileAndWindow::AppendToFile(const QString& line) const {
  if (!_folder) _folder = FolderHandle::Open(mLogLocation.Parent());
  const int fd = _folder.OpenFile(mLogLocation.Name(), O_WRONLY | O_APPEND | O_CREAT, Access::Private);
  if (fd < 0) return false;
  // Written and closed here, not through QFile: the worker threads reuse the
  // descriptor's number, and a close they cannot see (ThreadSanitizer does not
  // look into Qt) would look like a race with them.
  const QByteArray bytes = (line + QLatin1Char(EndOfLine)).toUtf8();
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  const bool closed = ::close(fd) == 0;
  return done == bytes.size() && closed;
}

QString LogToFileAndWindow::FileName(const QDateTime& start, const QString& programName,
                                     const QString& suffix) {
  return DateHelper::DateTimeFilePath(start) + QLatin1Char(' ') + programName + suffix;
}

void LogToFileAndWindow::SetWindowSink(WindowSink sink) {
  Sink() = std::move(sink);
}
