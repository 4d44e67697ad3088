#include "ExportReport.h"

#include "ImageAlbum.h"
#include "PhotoExportRun.h"

#include <Cooperative.h>
#include <QStringList>
#include <algorithm>

namespace ExportReport {

namespace {

// Each reason's line as it stands after the count, for more than one photo.
const char* const kUnreadable = "photos could not be copied: they could not be read (see the log).";
const char* const kUnwritable = "photos could not be copied: they could not be written (see the log).";
const char* const kNameRefused =
    "photos could not be copied: the disk does not take the name of their album or file (see the log).";
const char* const kDamaged = "photos could not be copied: the photo database is damaged.";
const char* const kDiskFull = "photos could not be copied: the disk is full.";
const char* const kReadOnly = "photos could not be copied: the folder cannot be written to.";
const char* const kTooManyFiles = "photos could not be copied: too many files are open.";
const char* const kNotRegular = "photos could not be copied: their file on the device is not a regular file.";
const char* const kFileMissing = "photos could not be copied: their file is missing from the device.";
const char* const kFolderMissing =
    "photos could not be copied: the folder that holds their file is missing from the device.";
const char* const kDisconnected = "photos could not be copied: the device was disconnected.";
const char* const kNoThread = "photos could not be copied: the system would not start another thread.";
const char* const kStopped = "photos were not copied: the copy was stopped before the end.";
const char* const kNotAnswering = "photos could not be copied: the disk copied to did not answer.";
// Of the photos copied: not among the lines that add up to those not copied.
const char* const kUnsettled =
    "photos may not be whole on the disk: they could not be flushed to it (see the log).";

QString Line(std::int64_t photos, const char* reason) {
  QString line = QString::number(photos) + QLatin1Char(' ') + QLatin1String(reason);
  if (photos != 1) return line;
  return line.replace(QLatin1String("1 photos"), QLatin1String("1 photo"))
      .replace(QLatin1String(" were "), QLatin1String(" was "))
      .replace(QLatin1String(": they "), QLatin1String(": it "))
      .replace(QLatin1String(" their "), QLatin1String(" its "));
}

// Why the photos never tried (or dropped under way) are missing: what ended the run.
const char* EndedBy(PhotoExportRun::Ending ending) {
  using Ending = PhotoExportRun::Ending;
  switch (ending) {
  case Ending::Stopped:
    return kStopped;
  case Ending::DiskFull:
    return kDiskFull;
  case Ending::ReadOnly:
    return kReadOnly;
  case Ending::Disconnected:
    return kDisconnected;
  case Ending::NoThread:
    return kNoThread;
  case Ending::NotAnswering:
    return kNotAnswering;
  case Ending::Complete:
    break;
  }
  // Only a run that ended on an error of its own leaves photos untried
  // without a reason; what failed is in the log.
  return kUnreadable;
}

} // namespace

Photos Count(const std::vector<std::shared_ptr<ImageAlbum>>& albums) {
  Photos photos;
  for (const auto& album : albums) {
    const auto resolved = static_cast<std::int64_t>(album->Images().size());
    photos.Resolved += resolved;
    photos.Missing += std::max<std::int64_t>(album->ImageCount() - resolved, 0);
    platform::Yield();
  }
  return photos;
}

// One line per reason, each with its own count of files; together they count
// every file not copied, the photos never tried under the reason the run
// ended for. A photo copied with the file of an earlier one is copied; one
// not copied with it is that file's, counted once. Last, the photos
// copied that the disk may not hold.
QString Detail(const PhotoExportRun& run, const Photos& photos) {
  const auto notCopied = [&](PhotoOutcome outcome) { return run.NotCopied(outcome); };
  std::vector<std::pair<const char*, std::int64_t>> counts{
      {kUnreadable, notCopied(PhotoOutcome::Unreadable)},
      {kUnwritable, notCopied(PhotoOutcome::WriteFailed)},
      {kNameRefused, notCopied(PhotoOutcome::NameRefused)},
      {kDamaged, photos.Missing + notCopied(PhotoOutcome::Damaged)},
      {kDiskFull, notCopied(PhotoOutcome::DiskFull)},
      {kReadOnly, notCopied(PhotoOutcome::ReadOnly) + notCopied(PhotoOutcome::FolderGone)},
      {kTooManyFiles, notCopied(PhotoOutcome::TooManyFiles)},
      {kNotRegular, notCopied(PhotoOutcome::NotRegular)},
      {kFileMissing, notCopied(PhotoOutcome::NoFile)},
      {kFolderMissing, notCopied(PhotoOutcome::NoFolder)},
      {kDisconnected, 0},
      {kNoThread, 0},
      {kNotAnswering, 0},
      {kStopped, 0},
  };
  std::int64_t untried =
      photos.Resolved + photos.Missing - run.Written() - run.Repeats() - run.NotCopiedRepeats();
  for (const auto& [reason, count] : counts)
    untried -= count;
  const char* ended = EndedBy(run.GetEnding());
  QStringList lines;
  for (auto [reason, count] : counts) {
    if (reason == ended) count += std::max<std::int64_t>(untried, 0);
    if (count > 0) lines << Line(count, reason);
  }
  if (run.Unsettled() > 0) lines << Line(run.Unsettled(), kUnsettled);
  return lines.join(QLatin1Char('\n'));
}

QString Renamed(const PhotoExportRun& run) {
  const std::int64_t albums = run.AlbumsRenamed();
  if (albums == 0) return {};
  if (albums == 1)
    return QStringLiteral("1 album was copied into a folder named other than its title (see the log).");
  return QStringLiteral("%1 albums were copied into folders named other than their titles (see the log).")
      .arg(albums);
}

QString Result(const PhotoExportRun& run, const Photos& photos) {
  QStringList lines{Detail(run, photos), Renamed(run)};
  lines.removeAll(QString());
  return lines.join(QLatin1Char('\n'));
}

} // namespace ExportReport
