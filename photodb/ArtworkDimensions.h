#pragma once
// The format-id table: a rendition's size and pixel layout by its format id.

#include "GlobalEnums.h"

#include <cstdint>

namespace ArtworkHelper {

// Fills width, height and pixel format from the table when it holds the id and
// leaves them as passed otherwise; verified is always set.
void GetArtworkDimensions(std::uint32_t formatId, std::uint32_t& width, std::uint32_t& height,
                          GlobalEnums::PixelFormat& pixelFormat, bool& verified);

} // namespace ArtworkHelper
