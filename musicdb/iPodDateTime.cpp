/*
 * Converts between the device's 32-bit stamps, counted in seconds since 1904, and civil
 * date-times. The date-times are marked as UTC so no time zone rule moves them. A stamp becomes a
 * date by splitting it into days and seconds of the day. A date becomes a stamp by counting days
 * from the epoch, and the result is saturated into 32 bits.
 */
#include "iPodDateTime.h"

#include <Exceptions.h>
#include <Saturate.h>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

QDate Epoch() {
  return QDate(1904, 1, 1);
}

QDateTime FromStamp(std::uint32_t stamp) {
  const QDate date = Epoch().addDays(static_cast<qint64>(stamp / kSecondsPerDay));
  // The remainder is below 86400, so the milliseconds reach at most 86,399,000, which fits in an
  // int.
  const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(stamp % kSecondsPerDay) * 1000);
  return QDateTime(date, time, Qt::UTC);
}

std::uint32_t ToStamp(const QDateTime& dateTime) {
  if (!dateTime.isValid()) throw NilObjectException(QStringLiteral("iPodDateTime: no date"));
  const std::int64_t seconds =
      Epoch().daysTo(dateTime.date()) * kSecondsPerDay + dateTime.time().msecsSinceStartOfDay() / 1000;
  // For example, 2 January 1904 00:00:01 gives 1 × 86400 + 1 = 86401. Dates before the epoch give
  // negative seconds and become 0.
  return platform::SaturatingCast<std::uint32_t>(seconds);
}

} // namespace

iPodDateTime::iPodDateTime() : iPodDateTime(QDateTime::currentDateTime()) {}

// The date is kept as given, in its civil form; only the stamp is bounded.
iPodDateTime::iPodDateTime(const QDateTime& dateTime)
    : _dateTime(dateTime.date(), dateTime.time(), Qt::UTC), _timeStamp(ToStamp(dateTime)) {}

iPodDateTime::iPodDateTime(std::uint32_t timeStamp) : _timeStamp(timeStamp) {}

const QDateTime& iPodDateTime::DateTime() const {
  // A date-time built from a stamp starts out invalid, so it is made here on the first request and
  // kept.
  if (!_dateTime.isValid()) _dateTime = FromStamp(_timeStamp);
  return _dateTime;
}
