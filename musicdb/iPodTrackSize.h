#pragma once
// A track's file size in bytes.

#include <QString>
#include <cstdint>

class iPodTrackSize {
public:
  explicit iPodTrackSize(std::uint32_t byteCount = 0) : _trackSize(byteCount) {}

  std::uint32_t ByteCount() const { return _trackSize; }
  // Nothing fills this text; it stays empty.
  QString ToString() const { return _trackSizeMB; }

private:
  std::uint32_t _trackSize = 0;
  QString _trackSizeMB;
};
