#pragma once
// A moment as the device stores it: whole seconds since 1 January 1904
// 00:00:00 on the device's wall clock. The date and time are civil ones, with
// no time zone or daylight-saving rule applied, so every stamp from 0 to
// 4294967295 (6 February 2040 06:28:15) turns into a date and back unchanged,
// also one that falls into a local clock change.

#include <QDateTime>
#include <cstdint>

class iPodDateTime {
public:
  // Today's wall-clock date and time of the computer.
  iPodDateTime();
  // The civil date and time of `dateTime` (its own zone's wall clock). The
  // stamp of a moment before 1904 or after 2040 saturates to the nearest one;
  // the date stays as given. NilObjectException for an invalid date.
  explicit iPodDateTime(const QDateTime& dateTime);
  explicit iPodDateTime(std::uint32_t timeStamp);

  // The civil date and time, as a date-time without a zone (Qt::UTC) so that
  // nothing shifts it; made from the stamp when first asked for: a library's
  // tracks carry three stamps each, and few are ever shown as dates.
  const QDateTime& DateTime() const;
  std::uint32_t TimeStamp() const { return _timeStamp; }

private:
  mutable QDateTime _dateTime;
  std::uint32_t _timeStamp = 0;
};
