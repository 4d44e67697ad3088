/*
 * Writes trace records, each as a head line (time, an optional ERROR mark, the event) followed by
 * a tab-indented body. Every public entry takes the process-wide recursive lock and fixes the
 * file's location on first use. It returns at once while mLoggingOn is off, and creates the file
 * again if it has gone before appending. With mEncryptionOn, every character of head and body is
 * moved up by kShift code points before it is written.
 */
#include "Logger.h"

#include "AppServices.h"
#include "Cooperative.h"
#include "Exceptions.h"
#include "SpecialFolder.h"

#include <QFile>
#include <mutex>

namespace {

const QString kTab = QStringLiteral("\t");
const QString kEndOfLine = QStringLiteral("\n");

// The library's calls come from several threads; a record is written whole.
// Never destroyed: a phone's call left behind may still come by while the
// program's statics go.
std::recursive_mutex& Lock() {
  // Recursive because WriteLog takes it and then calls SetLocation and ClearLog, which take it
  // again.
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

QString SqlDateTime(const QDateTime& moment) {
  return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString HeadLine(const QString& event, bool error) {
  return SqlDateTime(Logger::Clock()) + kTab + (error ? QStringLiteral("ERROR") : QString()) + kTab + event +
         kEndOfLine;
}

} // namespace

void Logger::SetLocation() {
  const std::lock_guard held(Lock());
  // The location is fixed once per run; later calls keep the first name even as the clock moves
  // on.
  if (!mLocation.IsNil()) return;
  const QDateTime now = Clock();
  const QTime time = now.time();
  // The time parts are not zero-padded: 09:05:03 gives "-9-5-3" after the date.
  const QString stamp = now.date().toString(QStringLiteral("yyyy-MM-dd")) +
                        QStringLiteral("-%1-%2-%3").arg(time.hour()).arg(time.minute()).arg(time.second());
  // The first record may come from a phone's call off the window's thread.
  const AppGatePass pass;
  const QString name = App().LongVersion() + QStringLiteral("-") + App().ShortVersion() +
                       QStringLiteral("-") + stamp + "-Log.txt";
  FolderItem desktop = SpecialFolder::Desktop();
  if (desktop.IsNil()) throw NilObjectException(QStringLiteral("Logger: no Desktop folder"));
  mLocation = desktop.Child(name);
}

void Logger::ClearLog() {
  const std::lock_guard held(Lock());
  SetLocation();
  if (!mLoggingOn) return;
  // Deleting and then reopening with Truncate leaves an empty file at the location; a failed open
  // is ignored here and surfaces in the next Append.
  if (mLocation.Exists()) mLocation.Delete();
  QFile file(mLocation.NativePath());
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.close();
}

void Logger::WriteLog(const QString& event, bool error, const QVariantList& values) {
  const std::lock_guard held(Lock());
  SetLocation();
  if (!mLoggingOn) return;
  if (!mLocation.Exists()) ClearLog();
  const QString head = HeadLine(event, error);
  const QString block = ArrayToString(values);
  // With encryption on, the name/value block gets two extra leading tabs, matching the layout of
  // the detail overload.
  Append(head, mEncryptionOn ? kTab + kTab + block + kEndOfLine : block + kEndOfLine);
}

void Logger::WriteLog(const QString& event, bool error, const QString& detail) {
  const std::lock_guard held(Lock());
  SetLocation();
  if (!mLoggingOn) return;
  if (!mLocation.Exists()) ClearLog();
  Append(HeadLine(event, error), kTab + kTab + detail + kEndOfLine + kEndOfLine);
}

void Logger::Append(const QString& head, const QString& body) {
  QFile file(mLocation.NativePath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    throw NilObjectException(QStringLiteral("Logger: cannot append to %1").arg(mLocation.NativePath()));
  file.write((mEncryptionOn ? ShiftString(head) : head).toUtf8());
  file.write((mEncryptionOn ? ShiftString(body) : body).toUtf8());
  file.close();
}

QString Logger::ArrayToString(const QVariantList& values) {
  QString text;
  for (qsizetype i = 0; i < values.size(); ++i) {
    // Even indexes are names and odd ones values, so {"ret", true} becomes nine tabs, "(ret)", a
    // tab, "true" and a newline. An odd count leaves the last name without a newline.
    if (i % 2 == 0)
      text += QString(9, QLatin1Char('\t')) + "(" + values[i].toString() + ")" + kTab;
    else
      text += values[i].toString() + kEndOfLine;
    platform::Yield();
  }
  return text;
}

QString Logger::ShiftString(const QString& text) {
  QString shifted;
  for (char32_t code : text.toUcs4()) {
    // Each code point is moved by kShift (3): 'a' (97) becomes 'd' (100) and a tab (9) becomes 12.
    const char32_t moved = code + kShift;
    shifted += QString::fromUcs4(&moved, 1);
    platform::Yield();
  }
  return shifted;
}
