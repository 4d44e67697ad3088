#include "PhotoExport.h"

#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <PhotoDB.h>
#include <PhotoExportRun.h>
#include <QElapsedTimer>
#include <iPod.h>
#include <iPodImage.h>
#include <iPodImageFormat.h>
#include <time.h>

namespace {

double ProcessCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

PhotoExport::PhotoExport(std::shared_ptr<iPod> device, FolderItem outFolder, bool png, int jobs)
    : _device(std::move(device)), _out(std::move(outFolder)), _png(png), _jobs(jobs) {}

bool PhotoExport::Run() {
  const auto database = _device->PhotoDatabase();
  if (database && database->Damaged())
    Damage = QStringLiteral("%1 (%2)").arg(PhotoDB::DamageNotice, database->DamageReport());
  const auto photos = _device->Photos();
  if (!photos) {
    Errors << QStringLiteral("the device has no photo database that could be read");
    return false;
  }
  // The first album holds every photo of the device; it is not exported.
  const auto& all = photos->Albums();
  std::vector<std::shared_ptr<ImageAlbum>> albums(all.begin() + std::min<std::size_t>(1, all.size()),
                                                  all.end());
  PhotoExportRun::Options options;
  options.Workers = _jobs;
  options.Png = _png;
  QElapsedTimer timer;
  timer.start();
  CopyThumbnailFiles(albums);
  CopySeconds = timer.nsecsElapsed() / 1e9;
  PhotoExportRun run(std::move(albums), _out, options);
  run.Log = [this](const QString& line) { Errors << line; };
  timer.restart();
  const double cpu = ProcessCpuSeconds();
  run.Run();
  ExportSeconds = timer.nsecsElapsed() / 1e9;
  ExportCpuSeconds = ProcessCpuSeconds() - cpu;
  timer.restart();
  run.Finish();
  FlushSeconds = timer.nsecsElapsed() / 1e9;
  Photos = run.Written();
  Albums = run.AlbumsReached();
  const bool complete = run.GetEnding() == PhotoExportRun::Ending::Complete && run.Failed() == 0;
  return complete && (Damage.isEmpty() || Photos > 0);
}

// The run would make each copy when it reaches the first photo of that file; made
// here first, they are timed apart from the photos. A copy that fails is told
// again by each of its photos in the run.
void PhotoExport::CopyThumbnailFiles(const std::vector<std::shared_ptr<ImageAlbum>>& albums) {
  for (const auto& album : albums)
    for (const auto& image : album->Images()) {
      const auto format = image ? image->LargestFormat() : nullptr;
      if (!format) continue;
      try {
        format->Source();
      } catch (const std::exception&) {
      }
    }
}
