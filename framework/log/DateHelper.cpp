/*
 * Formats valid date-times as SQL-style text, and as the same text with colons made dots for use
 * in file names.
 */
#include "DateHelper.h"

#include "Exceptions.h"

namespace DateHelper {

QString SQLDateTime(const QDateTime& date) {
  if (!date.isValid()) throw NilObjectException(QStringLiteral("DateHelper: no date"));
  return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString DateTimeFilePath(const QDateTime& date) { return SQLDateTime(date).replace(QLatin1Char(':'), QLatin1Char('.')); }

} // namespace DateHelper
