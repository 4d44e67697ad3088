#include "LogToFileAndWindow.h"

#include "DateHelper.h"

#include <QFile>

namespace {
LogToFileAndWindow::WindowSink& Sink() {
  static LogToFileAndWindow::WindowSink sink;
  return sink;
}
} // namespace

LogToFileAndWindow::LogToFileAndWindow(FolderItem logLocation) : mLogLocation(std::move(logLocation)) {}

void LogToFileAndWindow::Log(const QString& text) {
  const QString line = LogWithDateAndTime ? DateHelper::SQLDateTime(Now()) + QLatin1Char(' ') + text : text;
  if (LogToFile && !mLogLocation.IsNil() && !AppendToFile(line))
    qWarning("Could not write to the log file %s", qUtf8Printable(mLogLocation.NativePath()));
  if (LogToWindow && Sink()) Sink()(line);
}

void LogToFileAndWindow::LogDateAndTime() { Log(DateHelper::SQLDateTime(Now())); }

void LogToFileAndWindow::Log(const QString& text, const QString&) { Log(text); }

bool LogToFileAndWindow::AppendToFile(const QString& line) const {
  QFile file(mLogLocation.NativePath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  const QByteArray bytes = (line + QLatin1Char(EndOfLine)).toUtf8();
  const bool written = file.write(bytes) == bytes.size();
  file.close();
  return written && file.error() == QFileDevice::NoError;
}

QString LogToFileAndWindow::FileName(const QDateTime& start, const QString& programName, const QString& suffix) {
  return DateHelper::DateTimeFilePath(start) + QLatin1Char(' ') + programName + suffix;
}

void LogToFileAndWindow::SetWindowSink(WindowSink sink) { Sink() = std::move(sink); }
