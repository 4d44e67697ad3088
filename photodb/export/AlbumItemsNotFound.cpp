/*
 * Builds log lines for the album's items that have no artwork: one per item whose header was read,
 * naming its image id, and one count line for all the rest.
 */
#include "AlbumItemsNotFound.h"

#include "ImageAlbum.h"
#include "ImageAlbumItem.h"

#include <Cooperative.h>

namespace AlbumItems {

QStringList NotFound(ImageAlbum& album) {
  QStringList lines;
  std::int64_t unnamed = 0;
  for (const auto& item : album.Items()) {
    if (item->Artwork) continue;
    if (item->HeaderPassed())
      lines << QStringLiteral("Skipped photo %1 of album %2: the photo database holds no image record for it")
                   .arg(item->ImageId)
                   .arg(album.Title());
    else
      ++unnamed;
    // Gives way only for items lacking artwork, because the continue skips items that have it.
    platform::Yield();
  }
  // Singular or plural wording by count; a count of zero adds no line.
  if (unnamed == 1)
    lines << QStringLiteral("Skipped 1 photo of album %1: its record in the photo database is damaged")
                 .arg(album.Title());
  if (unnamed > 1)
    lines << QStringLiteral("Skipped %1 photos of album %2: their records in the photo database are damaged")
                 .arg(unnamed)
                 .arg(album.Title());
  return lines;
}

} // namespace AlbumItems
