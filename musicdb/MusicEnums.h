#pragma once
// Enumerations of the music database. The device defines more values than
// this reader names; every 32-bit value can come from a file.

#include <cstdint>

namespace GlobalEnums {

// The kind of body a music section ("mhsd") holds.
enum class MHSDSectionType : std::int32_t {
  Tracks = 1,
  Playlists = 2,
  PlaylistsV2 = 3,
  Albums = 4,
};

// What a track is. Its values combine bits; the reader only tests some of them.
enum class MediaType : std::int32_t {};

// The order a menu-index data object lists its entries in; kept as read.
enum class MenuIndexType : std::int32_t {};

} // namespace GlobalEnums
