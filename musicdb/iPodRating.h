#pragma once
// A track's rating: 0 to 100, twenty per star.

#include <QString>
#include <cstdint>

class iPodRating {
public:
  // A raw value above 100 is no rating the device shows, so it counts as 0.
  explicit iPodRating(std::uint8_t raw = 0);

  std::int32_t StarRating() const;
  std::int32_t iTunesRating() const { return _rating; }
  // The stars as a decimal number in its shortest form ("2.5", "3", "0.05").
  QString ToString() const { return _ratingString; }

private:
  std::int32_t _rating = 0;
  QString _ratingString;
};
