#pragma once
// The diagnostic trace of the calls into the mobile-device library: one text
// file per run on the Desktop, written only while mLoggingOn is set (nothing in
// the program sets it). Records are appended one at a time, the file opened and
// closed for each.

#include "FolderItem.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <functional>

class Logger {
public:
  static inline FolderItem mLocation;
  static inline bool mLoggingOn = false;
  static inline bool mEncryptionOn = false;
  // Where the records' times and the file's name come from; tests fix it.
  static inline std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

  static constexpr int kShift = 3;

  static void SetLocation();
  static void ClearLog();
  // Values alternate: a name, its value, the next name, ...
  static void WriteLog(const QString& event, bool error, const QVariantList& values);
  static void WriteLog(const QString& event, bool error, const QString& detail);
  static QString ArrayToString(const QVariantList& values);
  static QString ShiftString(const QString& text);

private:
  static void Append(const QString& head, const QString& body);
};
