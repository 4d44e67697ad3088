#include "iPodRating.h"

#include <QLocale>
#include <Saturate.h>

namespace {
constexpr std::uint8_t kHighestRating = 100;
constexpr double kRatingPerStar = 20.0;
} // namespace

iPodRating::iPodRating(std::uint8_t raw)
    : _rating(raw > kHighestRating ? 0 : raw),
      _ratingString(QString::number(_rating / kRatingPerStar, 'g', QLocale::FloatingPointShortest)) {}

std::int32_t iPodRating::StarRating() const {
  return platform::SaturatingCast<std::int32_t>(_rating / kRatingPerStar);
}
