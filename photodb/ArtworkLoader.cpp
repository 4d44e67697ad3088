// Placeholder body until the loader lands.
#include "ArtworkHelper.h"

#include <Picture.h>

namespace ArtworkHelper {

std::shared_ptr<Picture> LoadArtworkBitmapFromIThmb(const std::shared_ptr<iPod>&, const iPodImageFormat&) {
  return nullptr;
}

} // namespace ArtworkHelper
