#pragma once
// A track's playing time in milliseconds.

#include <QString>
#include <cstdint>

class iPodTrackLength {
public:
  // Keeps the 32 bits as they are; a length of 2^31 ms or more reads as negative.
  explicit iPodTrackLength(std::uint32_t milliseconds)
      : _trackLengthMSecs(static_cast<std::int32_t>(milliseconds)) {}
  explicit iPodTrackLength(std::int32_t milliseconds = 0)
      : iPodTrackLength(static_cast<std::uint32_t>(milliseconds)) {}

  std::int32_t Milliseconds() const { return _trackLengthMSecs; }
  // Whole seconds; a negative length gives 0.
  std::uint32_t Seconds() const;
  // Nothing fills this text; it stays empty.
  QString ToString() const { return _trackLengthMinsSecs; }

private:
  std::int32_t _trackLengthMSecs = 0;
  QString _trackLengthMinsSecs;
};
