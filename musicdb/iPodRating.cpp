/*
 * Holds a raw 0–100 rating, with larger values taken as 0, its whole-star count, and a text built
 * once on first use and shared by all ratings.
 */
#include "iPodRating.h"

#include <QLocale>
#include <Saturate.h>
#include <array>

namespace {
constexpr std::uint8_t kHighestRating = 100;
constexpr double kRatingPerStar = 20.0;

// The texts of all 101 ratings, made once: every track of a database has one.
const QString& RatingText(std::int32_t rating) {
  static const auto texts = [] {
    std::array<QString, kHighestRating + 1> all;
    for (std::size_t value = 0; value < all.size(); ++value)
      all[value] =
          QString::number(static_cast<double>(value) / kRatingPerStar, 'g', QLocale::FloatingPointShortest);
    return all;
  }();
  // The rating is always 0–100 here, because the constructor, the only caller, maps larger raw
  // values to 0.
  return texts[static_cast<std::size_t>(rating)];
}
} // namespace

iPodRating::iPodRating(std::uint8_t raw)
    : _rating(raw > kHighestRating ? 0 : raw), _ratingString(RatingText(_rating)) {}

std::int32_t iPodRating::StarRating() const {
  return platform::SaturatingCast<std::int32_t>(_rating / kRatingPerStar);
}
