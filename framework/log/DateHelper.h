#pragma once
// Date-time texts for log lines and file names.

#include <QDateTime>
#include <QString>

namespace DateHelper {
// "2011-05-04 10:22:33"; raises NilObjectException for an invalid date.
QString SQLDateTime(const QDateTime& date);
// "2011-05-04 10.22.33": the SQL date-time with every ":" made ".", so it can stand in a file name.
QString DateTimeFilePath(const QDateTime& date);
} // namespace DateHelper
