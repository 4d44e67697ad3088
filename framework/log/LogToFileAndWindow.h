#pragma once
// The program's line logger: one instance per log file. Each Log call writes
// one entry, optionally prefixed with the date and time, appended to the file
// and, when asked, shown in the log window. The file is opened with the first
// line and kept open, so that a program that has used up its descriptors (a
// copy of a large device) still logs why; each line is appended whole, and the
// log export reads the file while the program runs. A file removed meanwhile
// is made anew at the next line.
//
// The file is written through its folder held open (see FolderHandle) and is
// readable by the user alone: a log holds photo data. A file that was readable
// by others is tightened when it is opened.
//
// Headless: the log window registers itself through SetWindowSink, so readers
// and tools can log without linking any widget.

#include "FolderHandle.h"
#include "FolderItem.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <mutex>

class LogToFileAndWindow {
public:
  // Nothing is opened or created here; the file comes into being with its first line.
  explicit LogToFileAndWindow(FolderItem logLocation);
  // The file `name` of the held folder `folder`.
  LogToFileAndWindow(FolderHandle folder, const QString& name);
  virtual ~LogToFileAndWindow();
  LogToFileAndWindow(const LogToFileAndWindow&) = delete;
  LogToFileAndWindow& operator=(const LogToFileAndWindow&) = delete;

  bool LogToFile = false;
  bool LogToWindow = false;
  bool LogWithDateAndTime = false;
  // Declared beside the other switches; Log does not consult it.
  bool LogToConsole = false;

  // A line that cannot be written is dropped without raising: the logger is
  // also what the crash handler writes with.
  virtual void Log(const QString& text);
  virtual void LogDateAndTime();
  // The second text has no effect.
  virtual void Log(const QString& text, const QString& unused);

  const FolderItem& LogLocation() const { return mLogLocation; }
  // The line end of the file and of the window.
  static constexpr char EndOfLine = '\n';

  // "2011-05-04 10.22.33 Snapwick Log.txt" for the program started at that moment.
  static QString FileName(const QDateTime& start, const QString& programName,
                          const QString& suffix = QStringLiteral(" Log.txt"));

  using WindowSink = std::function<void(const QString&)>;
  // Where lines for the window go; without one they are not shown.
  static void SetWindowSink(WindowSink sink);

protected:
  // The clock of the date-time prefix (tests replace it).
  virtual QDateTime Now() const { return QDateTime::currentDateTime(); }

private:
  bool AppendToFile(const QString& line) const;
  bool OpenTextOutput() const;
  FolderItem mLogLocation;
  // Held from the first line on when the constructor named only the file.
  mutable FolderHandle _folder;
  // The file, open from the first line on; -1 before.
  mutable int mTextOutput = -1;
  // Lines come from more than one thread (the crash handler, the photo format report).
  mutable std::mutex _fileLock;
};
