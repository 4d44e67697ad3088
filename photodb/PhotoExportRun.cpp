#include "PhotoExportRun.h"

#include "AtomicFile.h"
#include "ImageAlbum.h"
#include "iPodImage.h"
#include "iPodImageFormat.h"

#include <Cooperative.h>
#include <Path.h>
#include <QFile>
#include <ReadOnlyFile.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// How long a wait for results lasts before Stop and the device are looked at again.
constexpr int kWaitMs = 20;
// How often the device is looked for while nothing failed.
constexpr std::int64_t kDeviceCheckMs = 50;
// Files of one folder flushed together, side by side (see ExportWorkerPool);
// the names kept until then stay few however large the album.
constexpr std::size_t kFlushBatch = 256;

} // namespace

PhotoExportRun::PhotoExportRun(std::vector<std::shared_ptr<ImageAlbum>> albums, FolderItem destination,
                               Options options)
    : _albums(std::move(albums)), _destination(std::move(destination)), _options(options) {}

PhotoExportRun::~PhotoExportRun() = default;

ExportWorkerPool::Options PhotoExportRun::PoolOptions() const {
  ExportWorkerPool::Options pool;
  pool.Workers = _options.Workers > 0 ? _options.Workers : ExportWorkerPool::Cores();
  pool.QueueLength = _options.InFlight > 0 ? _options.InFlight : 4 * pool.Workers;
  pool.Workers = std::min(pool.Workers, pool.QueueLength);
  // A fiber hands even one worker's photos to a thread of its own: the event
  // loop goes on meanwhile.
  pool.OnCallersThread = pool.Workers == 1 && !platform::InFiber();
  pool.MemoryBudget = _options.MemoryBudget;
  pool.Output = _options.Png ? RenditionEncoder::Output::Png : RenditionEncoder::Output::Jpeg;
  return pool;
}

void PhotoExportRun::LogLine(const QString& line) const {
  if (Log) Log(line);
}

void PhotoExportRun::End(Ending ending, const QString& why) {
  if (_ending != Ending::Complete) return;
  _ending = ending;
  LogLine(QStringLiteral("The copy stops: ") + why);
}

// A failure that escapes still leaves a count that matches the files on disk:
// whatever is under way is stopped as for Stop before it goes on up.
void PhotoExportRun::Run() {
  _pool = std::make_unique<ExportWorkerPool>(PoolOptions());
  std::exception_ptr failure;
  try {
    for (std::size_t album = 0; album < _albums.size() && _ending == Ending::Complete; ++album)
      HandOutAlbum(album);
    _handedOutAll = _ending == Ending::Complete;
    if (_ending == Ending::Complete) Drain();
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure || _ending != Ending::Complete) StopNow();
  // A photo still being dropped holds its own file: the device is not kept busy.
  _openFiles.clear();
  if (failure) std::rethrow_exception(failure);
}

void PhotoExportRun::HandOutAlbum(std::size_t album) {
  ImageAlbum& source = *_albums[album];
  ++_albumsReached;
  const QString name = Path::CleanStringForFileName(source.Title());
  const QString folder = _destination.Child(name).NativePath();
  const bool writable = MakeFolder(folder);
  _steps.push_back({true, album, 0, 0, 0, folder, {}, writable, {}});
  ApplyReady();
  if (!writable) return;
  std::int64_t inAlbum = 1;
  for (const auto& image : source.Images()) {
    // Looked at before each photo only: an album reached still gets its folder.
    if (StopRequested && StopRequested()) return End(Ending::Stopped, QStringLiteral("Stop was pressed"));
    if (!KeepGoing(false)) return;
    if (image) HandOutPhoto(album, inAlbum++, *image, folder, name);
    if (_ending != Ending::Complete) return;
    platform::Yield();
  }
  platform::Yield();
}

// An existing folder is used again: two albums whose cleaned titles are equal share one.
bool PhotoExportRun::MakeFolder(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  if (::mkdir(path.constData(), 0777) == 0) return true;
  const int error = errno;
  struct stat facts {};
  if (error == EEXIST && ::stat(path.constData(), &facts) == 0 && S_ISDIR(facts.st_mode)) return true;
  const QString why = QStringLiteral("could not create the album folder %1: %2")
                          .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
  const PhotoOutcome outcome = AtomicFile::OutcomeOf(error);
  if (outcome == PhotoOutcome::DiskFull)
    End(Ending::DiskFull, why);
  else if (outcome == PhotoOutcome::ReadOnly)
    End(Ending::ReadOnly, why);
  else
    LogLine(why); // its photos fail one by one and are told as such
  return _ending == Ending::Complete;
}

void PhotoExportRun::HandOutPhoto(std::size_t album, std::int64_t inAlbum, iPodImage& image,
                                  const QString& folder, const QString& name) {
  const std::uint64_t sequence = _firstSequence + _steps.size();
  const QString fileName = name + QLatin1Char(' ') + QString::number(image.Id()) +
                           (_options.Png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
  _steps.push_back({false, album, inAlbum, ++_number, image.Id(), folder, fileName, false, {}});
  ExportJob job;
  QString why;
  if (!LocateRendition(image, job, why)) {
    // A rendition that cannot be read from a device that has gone is no fault of the photo.
    if (!KeepGoing(true)) return;
    _steps.back().Result = ExportResult{ExportJob::Kind::Photo, sequence, PhotoOutcome::Unreadable, why, {}};
    return ApplyReady();
  }
  job.Sequence = sequence;
  job.Folder = folder;
  job.FileName = fileName;
  job.Cost = RenditionEncoder::WorkingBytes(job.Facts, job.Source.Length);
  if (!WaitForRoom(job.Cost)) return;
  _pool->Submit(std::move(job));
  Collect(0);
}

// Its thumbnail file is opened here, on this thread (and copied first where
// the device reads no file in place); its bytes are read by the worker.
bool PhotoExportRun::LocateRendition(iPodImage& image, ExportJob& job, QString& why) {
  const auto format = image.LargestFormat();
  if (!format) {
    why = QStringLiteral("it has no stored image");
    return false;
  }
  try {
    if (!_device) _device = format->DeviceObject();
    job.Source = format->Source();
    // Kept open between photos, which would otherwise open it again each.
    if (std::find(_openFiles.begin(), _openFiles.end(), job.Source.File) == _openFiles.end())
      _openFiles.push_back(job.Source.File);
  } catch (const std::exception& e) {
    why = QString::fromUtf8(e.what());
    return false;
  }
  job.Facts = {format->PixelFormat(), static_cast<std::int32_t>(format->Width()),
               static_cast<std::int32_t>(format->Height()), format->FormatId()};
  return true;
}

bool PhotoExportRun::WaitForRoom(std::int64_t cost) {
  while (!_pool->HasRoomFor(cost)) {
    Collect(kWaitMs);
    if (StopRequested && StopRequested()) End(Ending::Stopped, QStringLiteral("Stop was pressed"));
    if (_ending != Ending::Complete || !KeepGoing(false)) return false;
  }
  return true;
}

// False (and the run ends) once the device is gone.
bool PhotoExportRun::KeepGoing(bool checkDeviceNow) {
  if (_ending != Ending::Complete) return false;
  if (!_device || !DevicePresent) return true;
  const std::int64_t now = platform::Milliseconds();
  if (!checkDeviceNow && now - _lastDeviceCheck < kDeviceCheckMs) return true;
  _lastDeviceCheck = now;
  if (DevicePresent(*_device)) return true;
  End(Ending::Disconnected, QStringLiteral("the device was disconnected"));
  return false;
}

void PhotoExportRun::Collect(int waitMs) {
  if (waitMs > 0) _pool->WaitForResults(waitMs);
  for (const ExportResult& result : _pool->TakeResults())
    Take(result);
  ApplyReady();
}

void PhotoExportRun::Take(const ExportResult& result) {
  if (result.JobKind == ExportJob::Kind::Flush) {
    if (result.Outcome != PhotoOutcome::Written) LogLine(result.Why);
    for (const QString& path : result.Flushed) {
      ++_flushed;
      if (Flushed) Flushed(path);
    }
    return;
  }
  if (result.Sequence < _firstSequence || result.Sequence - _firstSequence >= _steps.size()) return;
  _steps[result.Sequence - _firstSequence].Result = result;
  // A full or read-only disk fails every photo after this one as well.
  if (result.Outcome == PhotoOutcome::DiskFull) End(Ending::DiskFull, result.Why);
  if (result.Outcome == PhotoOutcome::ReadOnly) End(Ending::ReadOnly, result.Why);
  // So does a device that has gone.
  if (result.Outcome == PhotoOutcome::Unreadable) KeepGoing(true);
}

void PhotoExportRun::ApplyReady() {
  while (!_steps.empty() && (_steps.front().IsAlbum || _steps.front().Result)) {
    Step step = std::move(_steps.front());
    _steps.pop_front();
    ++_firstSequence;
    Apply(step);
  }
}

void PhotoExportRun::Apply(Step& step) {
  ImageAlbum& album = *_albums[step.Album];
  if (step.IsAlbum) {
    if (step.Folder != _shownFolder) FlushFolder(_shownFolder);
    _shownFolder = step.Folder;
    if (step.FolderMade) {
      _unflushed[step.Folder];
      _madeFolders = true;
    }
    if (AlbumStarted) AlbumStarted(static_cast<std::int64_t>(step.Album) + 1, album);
    return;
  }
  const ExportResult& result = *step.Result;
  if (result.Outcome == PhotoOutcome::Cancelled) {
    ++_dropped;
    return;
  }
  if (result.Outcome == PhotoOutcome::Written) {
    ++_written;
    NoteWritten(step.Folder, step.Folder + QLatin1Char('/') + step.FileName);
  } else {
    ++_failed;
    if (result.Outcome == PhotoOutcome::Unreadable) ++_unreadable;
    LogLine(
        QStringLiteral("Skipped photo %1 of album %2: %3").arg(step.ImageId).arg(album.Title(), result.Why));
  }
  if (PhotoDone) PhotoDone(step.InAlbum, step.Number, album);
}

void PhotoExportRun::Drain() {
  while (!_steps.empty()) {
    Collect(kWaitMs);
    if (_steps.empty()) return;
    if (StopRequested && StopRequested()) return End(Ending::Stopped, QStringLiteral("Stop was pressed"));
    if (!KeepGoing(false)) return;
  }
}

// What was committed counts; everything still under way is dropped unseen.
void PhotoExportRun::StopNow() {
  _pool->Cancel();
  while (_pool->Committing())
    platform::Sleep(1);
  for (const ExportResult& result : _pool->TakeResults())
    Take(result);
  for (Step& step : _steps)
    if (!step.IsAlbum && !step.Result)
      step.Result = ExportResult{ExportJob::Kind::Photo, 0, PhotoOutcome::Cancelled, {}, {}};
  ApplyReady();
  // Stop after the last photo was written has no effect.
  if (_ending == Ending::Stopped && _handedOutAll && _dropped == 0) _ending = Ending::Complete;
}

// A large album is flushed in batches as it goes; its folder once it is done.
void PhotoExportRun::NoteWritten(const QString& folder, const QString& path) {
  std::vector<QString>& files = _unflushed[folder];
  files.push_back(path);
  if (files.size() >= kFlushBatch) Flush(std::exchange(files, {}), {});
}

void PhotoExportRun::FlushFolder(const QString& folder) {
  const auto it = _unflushed.find(folder);
  if (it == _unflushed.end()) return;
  std::vector<QString> files = std::move(it.value());
  _unflushed.erase(it);
  Flush(std::move(files), {folder});
}

void PhotoExportRun::Flush(std::vector<QString> files, std::vector<QString> folders) {
  ExportJob job;
  job.JobKind = ExportJob::Kind::Flush;
  job.Files = std::move(files);
  job.Folders = std::move(folders);
  _pool->Submit(std::move(job));
}

// The files first, then the folders that list them, then the destination,
// which lists the album folders.
void PhotoExportRun::Finish() {
  if (!_pool) return;
  std::vector<QString> files, folders;
  for (auto it = _unflushed.begin(); it != _unflushed.end(); ++it) {
    files.insert(files.end(), it.value().begin(), it.value().end());
    folders.push_back(it.key());
  }
  _unflushed.clear();
  if (_madeFolders) folders.push_back(_destination.NativePath());
  _madeFolders = false;
  if (!files.empty() || !folders.empty()) Flush(std::move(files), std::move(folders));
  for (bool idle = false; !idle;) {
    idle = _pool->Idle();
    for (const ExportResult& result : _pool->TakeResults())
      Take(result);
    if (!idle) _pool->WaitForResults(kWaitMs);
  }
  _pool.reset();
}
