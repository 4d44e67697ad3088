#pragma once
// What a finished export tells under its count: why the photos that were not
// copied are missing, a line for each reason with its own count, as the result
// page shows it and the headless exporter prints it. Every file a whole run
// makes, and every album item whose image the photo database does not hold,
// is either written or told here, under exactly one reason: the photos of
// albums that the disk takes as one folder count once for the file they share.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class ImageAlbum;
class PhotoExportRun;

namespace ExportReport {

// The photos of the albums an export is given.
struct Photos {
  std::int64_t Resolved = 0; // album items whose image the photo database holds
  std::int64_t Missing = 0;  // album items whose image it does not
};
// Counts them, giving way after each album.
Photos Count(const std::vector<std::shared_ptr<ImageAlbum>>& albums);

// The lines, once the run's Finish returned; empty when every photo was copied.
QString Detail(const PhotoExportRun& run, const Photos& photos);
// How many albums went into a folder named other than their title (a name
// cleaned, changed so that other systems open it, refused by the disk, or
// that of another album the disk or other systems take as the same): empty
// when none did.
QString Renamed(const PhotoExportRun& run);
// What the result page shows under its count: Detail, then Renamed.
QString Result(const PhotoExportRun& run, const Photos& photos);

} // namespace ExportReport
