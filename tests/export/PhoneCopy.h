#pragma once
// A device's albums (all but the first, which holds every photo) copied in
// this process by the export engine, as the export page copies a phone's: what
// it wrote, and the lines the headless exporter would print on standard error
// (the run's log, then the lines under the count).

#include <ExportReport.h>
#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <PhotoExportRun.h>
#include <QDir>
#include <QStringList>
#include <iPod.h>

struct CopyMade {
  std::int64_t Written = 0;
  QStringList Lines;
};

inline CopyMade CopyAlbums(const std::shared_ptr<iPod>& device, const QString& out) {
  CopyMade made;
  const auto photos = device->Photos();
  if (!photos || !QDir().mkpath(out)) return made;
  const auto& all = photos->Albums();
  std::vector<std::shared_ptr<ImageAlbum>> albums(all.begin() + std::min<std::size_t>(1, all.size()),
                                                  all.end());
  const ExportReport::Photos counted = ExportReport::Count(albums);
  PhotoExportRun run(std::move(albums), FolderItem(out), {});
  run.Log = [&](const QString& line) { made.Lines << line; };
  run.Run();
  run.Finish();
  made.Written = run.Written();
  const QString detail = ExportReport::Detail(run, counted);
  if (!detail.isEmpty()) made.Lines << detail.split(QLatin1Char('\n'));
  return made;
}
