#include "ExportReport.h"

#include "ImageAlbum.h"
#include "PhotoExportRun.h"

#include <Cooperative.h>
#include <QStringList>
#include <algorithm>

namespace ExportReport {

namespace {

QString Line(std::int64_t photos, const QString& why) {
  return QString::number(photos) + QStringLiteral(" photos could not be copied: ") + why;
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

QString Detail(const PhotoExportRun& run, const Photos& photos, bool failed) {
  using Ending = PhotoExportRun::Ending;
  if (run.GetEnding() == Ending::Stopped) return QStringLiteral("Stopped before the end.");
  // Photos whose rendition the database does not tell where to find are told
  // with those it does not hold; the others of the rest for the run's own reasons.
  const std::int64_t damaged = photos.Missing + run.Damaged();
  const std::int64_t rest = std::max<std::int64_t>(photos.Resolved - run.Written() - run.Damaged(), 0);
  QStringList lines;
  switch (run.GetEnding()) {
  case Ending::DiskFull:
    lines << Line(rest, QStringLiteral("the disk is full."));
    break;
  case Ending::ReadOnly:
    lines << Line(rest, QStringLiteral("the folder cannot be written to."));
    break;
  case Ending::Disconnected:
    lines << Line(rest, QStringLiteral("the device was disconnected."));
    break;
  case Ending::Complete:
  case Ending::Stopped:
    if (rest == 0 && !failed) break;
    if (run.Unreadable() > 0 || failed || run.Failed() == run.Damaged())
      lines << Line(rest, QStringLiteral("they could not be read (see the log)."));
    else
      lines << Line(rest, QStringLiteral("they could not be written (see the log)."));
    break;
  }
  if (damaged > 0) lines << Line(damaged, QStringLiteral("the photo database is damaged."));
  return lines.join(QLatin1Char('\n'));
}

} // namespace ExportReport
