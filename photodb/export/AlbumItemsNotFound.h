#pragma once
// The album items whose image the photo database does not hold: never handed
// to the run's workers, they are counted among the photos not copied (the
// report) and named in the log before the first photo (the run).

#include <QStringList>

class ImageAlbum;

namespace AlbumItems {

// The lines that name the album items of `album` whose image the photo
// database does not hold: each by its image id, and those whose own record is
// too damaged to tell one by their number. Gives way after each item.
QStringList NotFound(ImageAlbum& album);

} // namespace AlbumItems
