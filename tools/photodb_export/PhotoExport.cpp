#include "PhotoExport.h"

#include "MadeFolders.h"

#include <DiskError.h>
#include <ExportReport.h>
#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <PhotoDB.h>
#include <PhotoExportRun.h>
#include <QElapsedTimer>
#include <StandardFileSystem.h>
#include <iPod.h>
#include <time.h>

namespace {

double ProcessCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Whether the volume the device was found on is still mounted there, as the
// program asks: an unplugged or replaced device ends the run as disconnected,
// and its photos are not told as damage.
bool Attached(const DatabaseDevice& device) {
  const auto* volume = dynamic_cast<const StandardFileSystem*>(device.Files().get());
  return volume && volume->Attached();
}

} // namespace

PhotoExport::PhotoExport(std::shared_ptr<iPod> device, FolderItem outFolder, MadeFolders& made, bool png,
                         int jobs)
    : _device(std::move(device)), _out(std::move(outFolder)), _made(made), _png(png), _jobs(jobs) {}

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
  const ExportReport::Photos counted = ExportReport::Count(albums);
  // Only now that the device was read: a run that reads nothing leaves nothing behind.
  options.FinishPatienceMs = kGiveUpFinishMs;
  FolderHandle out;
  if (_made.Make(_out.NativePath())) out = FolderHandle::Open(_out);
  if (!out) {
    Errors << QStringLiteral("could not create the folder %1: %2")
                  .arg(_out.NativePath(), DiskError::WhyNotMade(_out, errno));
    return false;
  }
  options.RemoveEmptyExportFolder = _made.Any();
  PhotoExportRun run(std::move(albums), std::move(out), options);
  run.Log = [this](const QString& line) { Errors << line; };
  run.DevicePresent = [device = _device] { return Attached(*device); };
  QElapsedTimer timer;
  timer.start();
  const double cpu = ProcessCpuSeconds();
  run.Run();
  ExportSeconds = timer.nsecsElapsed() / 1e9;
  ExportCpuSeconds = ProcessCpuSeconds() - cpu;
  timer.restart();
  run.Finish();
  FlushSeconds = timer.nsecsElapsed() / 1e9;
  Flushed = run.FlushedCount();
  Photos = run.Written();
  GaveUpOnTheDisk = run.GaveUpOnTheDisk();
  Albums = run.AlbumsCopied();
  // As the result page tells it: every photo not copied, and why.
  Detail = ExportReport::Detail(run, counted);
  return Detail.isEmpty() && !run.GaveUpOnTheDisk() && (Damage.isEmpty() || Photos > 0);
}
