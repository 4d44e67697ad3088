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

PhotoExport::PhotoExport(std::shared_ptr<iPod> device, FolderItem outFolder, std::shared_ptr<MadeFolders> made,
                         std::shared_ptr<platform::DestinationDisk> disk, bool png, int jobs)
    : _device(std::move(device)), _out(std::move(outFolder)), _made(std::move(made)), _disk(std::move(disk)), _png(png),
      _jobs(jobs) {}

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
  const auto out = _disk->Call([made = _made, path = _out, disk = _disk] {
    std::pair<FolderHandle, QString> opened;
    if (made->Make(path.NativePath())) opened.first = FolderHandle::Open(path);
    // Made only after the exporter gave up on the disk: it goes again.
    if (disk->GivenUp()) {
      opened.first = {};
      made->RemoveEmpty();
      return opened;
    }
    // What the disk is, asked on its own thread too.
    if (!opened.first) opened.second = DiskError::WhyNotMade(path, errno);
    return opened;
  });
  if (!out) {
    Errors << QStringLiteral("could not create the folder %1: the disk did not answer").arg(_out.NativePath());
    return false;
  }
  if (!out->first) {
    Errors << QStringLiteral("could not create the folder %1: %2").arg(_out.NativePath(), out->second);
    return false;
  }
  options.RemoveEmptyExportFolder = _made->Any();
  PhotoExportRun run(std::move(albums), _disk, out->first, options);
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
  Albums = run.AlbumsCopied();
  // As the result page tells it: every photo not copied, and why.
  Detail = ExportReport::Detail(run, counted);
  return Detail.isEmpty() && !run.GaveUpOnTheDisk() && (Damage.isEmpty() || Photos > 0);
}
