#pragma once
// Why a rendition's thumbnail file could not be opened, in the device's own
// terms once the open has failed: what stands where the file should be, or
// what is missing, so that a photo is told for what keeps it from being
// copied (not as damage, nor as a read that failed).

#include "ExportJob.h"

#include <QString>
#include <optional>

class iPodImageFormat;

namespace SourceFailure {

struct Cause {
  PhotoOutcome Outcome = PhotoOutcome::Unreadable;
  QString Why;
};

// Damaged where the database names no file the device could hold (a path
// that leaves the photo folder); NotRegular for a link, a pipe, a folder...;
// NoFile, or NoFolder where its folder is missing too. None where a
// regular file stands there: then the read itself failed. It asks the device.
std::optional<Cause> Of(const iPodImageFormat& format);

} // namespace SourceFailure
