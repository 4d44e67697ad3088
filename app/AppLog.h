#pragma once
// The program's local log file, as far as the pages write to it.

#include <QString>

namespace AppLog {
// One entry in the application's log; dropped when the application object has no logger.
void Log(const QString& text);
} // namespace AppLog
