#include "PhotoExportRun.h"

#include "AtomicFile.h"
#include "ImageAlbum.h"
#include "iPodImage.h"
#include "iPodImageFormat.h"

#include <Cooperative.h>
#include <DatabaseDevice.h>
#include <DeviceFiles.h>
#include <OffThread.h>
#include <Path.h>
#include <QFile>
#include <ReadOnlyFile.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace {

// How long a wait for results lasts before Stop and the device are looked at again.
constexpr int kWaitMs = 20;
// How often the device and the export folder are looked for while nothing failed.
constexpr std::int64_t kCheckMs = 50;
// Files of one folder flushed together, side by side (see ExportWorkerPool);
// the names kept until then stay few however large the album.
constexpr std::size_t kFlushBatch = 256;

} // namespace

PhotoExportRun::PhotoExportRun(std::vector<std::shared_ptr<ImageAlbum>> albums, FolderHandle destination,
                               Options options)
    : _albums(std::move(albums)), _folders(std::make_shared<ExportFolders>(std::move(destination))),
      _options(options), _albumPhotos(_albums.size(), 0), _shown(_albums.size(), false) {}

PhotoExportRun::PhotoExportRun(std::vector<std::shared_ptr<ImageAlbum>> albums, const FolderItem& destination,
                               Options options)
    : PhotoExportRun(std::move(albums), FolderHandle::Open(destination), options) {}

// A run left on the way (its fiber ended while it ran) stops its workers at
// once; waiting for them to end and closing its files wait for the device,
// and are left to a thread of their own.
PhotoExportRun::~PhotoExportRun() {
  if (!_pool && _openFiles.empty()) return;
  if (_pool) _pool->Cancel();
  platform::LetGo(std::make_pair(std::move(_pool), std::exchange(_openFiles, {})));
}

ExportWorkerPool::Options PhotoExportRun::PoolOptions() const {
  ExportWorkerPool::Options pool;
  pool.Workers = _options.Workers > 0 ? _options.Workers : ExportWorkerPool::Cores();
  pool.QueueLength = _options.InFlight > 0 ? _options.InFlight : 4 * pool.Workers;
  pool.Workers = std::min(pool.Workers, pool.QueueLength);
  // A fiber hands even one worker's photos to a thread of its own: the event
  // loop goes on meanwhile.
  pool.OnCallersThread = pool.Workers == 1 && !platform::InFiber();
  pool.CallerStandsIn = !platform::InFiber();
  pool.MemoryBudget = _options.MemoryBudget;
  pool.Began = _options.Began;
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

// A full disk, a folder that cannot be written to or is gone fails every photo
// after this one as well.
bool PhotoExportRun::Ends(PhotoOutcome outcome) {
  return outcome == PhotoOutcome::DiskFull || outcome == PhotoOutcome::ReadOnly ||
         outcome == PhotoOutcome::FolderGone;
}

void PhotoExportRun::EndOn(PhotoOutcome outcome, const QString& why) {
  if (outcome == PhotoOutcome::DiskFull) End(Ending::DiskFull, why);
  if (outcome == PhotoOutcome::ReadOnly || outcome == PhotoOutcome::FolderGone) End(Ending::ReadOnly, why);
}

// A failure that escapes still leaves a count that matches the files on disk:
// whatever is under way is stopped as for Stop before it goes on up.
void PhotoExportRun::Run() {
  const ExportWorkerPool::Options pool = PoolOptions();
  _inFlight = pool.QueueLength;
  _pool = std::make_unique<ExportWorkerPool>(pool);
  NoteWorkerThreads(pool);
  std::exception_ptr failure;
  try {
    if (!_folders->Destination())
      End(Ending::ReadOnly, QStringLiteral("the export folder could not be opened"));
    if (_ending == Ending::Complete) FlushExportFolderEntry();
    for (std::size_t album = 0; album < _albums.size() && _ending == Ending::Complete; ++album)
      HandOutAlbum(album);
    _handedOutAll = _ending == Ending::Complete;
    if (_ending == Ending::Complete) Drain();
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure || _ending != Ending::Complete) StopNow();
  // A photo still being dropped holds its own file: the device is not kept
  // busy. The close of a file waits for its device, never on a fiber.
  platform::LetGo(std::exchange(_openFiles, {}));
  if (failure) std::rethrow_exception(failure);
}

// Fewer workers copy as well, only slower; none at all ends the run before it begins.
void PhotoExportRun::NoteWorkerThreads(const ExportWorkerPool::Options& asked) {
  if (!_pool->CanWork())
    return End(Ending::NoThread, QStringLiteral("the system would not start another thread"));
  const int threads = _pool->WorkerThreads();
  if (asked.OnCallersThread || threads >= asked.Workers) return;
  LogLine(threads == 0 ? QStringLiteral("The system would not start another thread: the copy's own thread "
                                        "copies the photos")
                       : QStringLiteral("The system would not start another thread: %1 of %2 worker threads "
                                        "copy the photos")
                             .arg(threads)
                             .arg(asked.Workers));
}

// The export folder was made new: its own entry reaches the disk with the
// folder that lists it, flushed at once beside the first photos, so that a
// power cut during the copy cannot take the folder with the photos flushed in it.
void PhotoExportRun::FlushExportFolderEntry() {
  const FolderHandle& destination = _folders->Destination();
  if (!destination) return;
  if (FolderHandle listing = destination.OpenParent())
    Flush({}, {std::move(listing)});
  else
    LogLine(QStringLiteral("could not open the folder that holds %1: %2")
                .arg(destination.Item().NativePath(), QString::fromLocal8Bit(std::strerror(errno))));
}

// Two albums whose cleaned titles are equal share one folder.
void PhotoExportRun::HandOutAlbum(std::size_t album) {
  ImageAlbum& source = *_albums[album];
  const QString name = Path::CleanStringForFileName(source.Title());
  const auto images = source.Images();
  _steps.push_back({true, album, 0, 0, 0, name, {}, images.empty(), {}});
  ApplyReady();
  std::int64_t inAlbum = 1;
  for (const auto& image : images) {
    // Looked at before each photo only, as a run of one photo after the other looks.
    if (StopRequested && StopRequested()) return End(Ending::Stopped, QStringLiteral("Stop was pressed"));
    if (!KeepGoing(false)) return;
    HandOutPhoto(album, inAlbum++, *image, name);
    if (_ending != Ending::Complete) return;
    platform::Yield();
  }
  platform::Yield();
}

void PhotoExportRun::HandOutPhoto(std::size_t album, std::int64_t inAlbum, iPodImage& image,
                                  const QString& name) {
  const std::uint64_t sequence = _firstSequence + _steps.size();
  const QString fileName = name + QLatin1Char(' ') + QString::number(image.Id()) +
                           (_options.Png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
  _steps.push_back({false, album, inAlbum, ++_number, image.Id(), name, fileName, false, {}});
  ExportJob job;
  ExportResult failure{ExportJob::Kind::Photo, sequence, PhotoOutcome::Unreadable, {}, {}, {}};
  if (!LocateRendition(image, job, failure)) {
    // A rendition that cannot be read from a device that has gone is no fault of the photo.
    if (!KeepGoing(true)) return;
    _steps.back().Result = failure;
    return ApplyReady();
  }
  job.Sequence = sequence;
  job.Folders = _folders;
  job.Album = name;
  job.FileName = fileName;
  job.Cost = RenditionEncoder::WorkingBytes(job.Facts, job.Source.Length);
  if (!WaitForRoom(job.Cost)) return;
  _pool->Submit(std::move(job));
  ++_handedToWorkers;
  Collect(0);
}

namespace {

// Whether the photo database tells where a rendition is: a path that stays in
// the device's photo folder and names a file that is there.
bool Located(const iPodImageFormat& format) {
  try {
    const auto files = format.DeviceObject()->Files();
    return files && files->FileExists(format.DeviceFilePath());
  } catch (const std::exception&) {
    return false;
  }
}

} // namespace

// Its thumbnail file is opened here, on this thread (and copied first where
// the device reads no file in place); its bytes are read by the worker.
bool PhotoExportRun::LocateRendition(iPodImage& image, ExportJob& job, ExportResult& failure) {
  const auto format = image.LargestFormat();
  if (!format) {
    failure.Outcome = PhotoOutcome::Damaged;
    failure.Why = QStringLiteral("the photo database holds no rendition of it");
    return false;
  }
  bool opened = true;
  try {
    if (!_device) _device = format->DeviceObject();
    job.Source = format->Source();
    // Kept open between photos, which would otherwise open it again each.
    if (std::find(_openFiles.begin(), _openFiles.end(), job.Source.File) == _openFiles.end())
      _openFiles.push_back(job.Source.File);
  } catch (const std::exception& e) {
    failure.Why = QString::fromUtf8(e.what());
    opened = false;
  }
  // Out of the catch block: asking a phone whether the file is there gives way.
  if (!opened) {
    if (!Located(*format)) failure.Outcome = PhotoOutcome::Damaged;
    return false;
  }
  job.Facts = {format->PixelFormat(), static_cast<std::int32_t>(format->Width()),
               static_cast<std::int32_t>(format->Height()), format->FormatId()};
  return true;
}

// Room in the pool, and no more photos out than the window: a photo that a busy
// machine holds up holds the run up too, so the page never tells a photo far
// behind what is already written, and Stop still leaves the photos after it.
bool PhotoExportRun::WaitForRoom(std::int64_t cost) {
  while (_number - 1 - _takenBack >= _inFlight || !_pool->HasRoomFor(cost)) {
    Collect(kWaitMs);
    if (StopRequested && StopRequested()) End(Ending::Stopped, QStringLiteral("Stop was pressed"));
    if (_ending != Ending::Complete || !KeepGoing(false)) return false;
  }
  return true;
}

// False (and the run ends) once the export folder or the device is gone.
bool PhotoExportRun::KeepGoing(bool checkNow) {
  if (_ending != Ending::Complete) return false;
  const std::int64_t now = platform::Milliseconds();
  if (!checkNow && now - _lastCheck < kCheckMs) return true;
  _lastCheck = now;
  if (!_folders->InPlace()) {
    End(Ending::ReadOnly,
        QStringLiteral("the folder %1 or an album folder in it was moved, removed or replaced")
            .arg(_folders->Destination().Item().NativePath()));
    return false;
  }
  if (!_device || !DevicePresent || DevicePresent(*_device)) return true;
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
    for (const FileToFlush& file : result.NotFlushed)
      TakeOut(file);
    return;
  }
  ++_backFromWorkers;
  if (result.Sequence < _firstSequence || result.Sequence - _firstSequence >= _steps.size()) return;
  std::optional<ExportResult>& taken = _steps[result.Sequence - _firstSequence].Result;
  taken = result;
  if (Ends(result.Outcome)) EndOn(result.Outcome, result.Why);
  // So does a device that has gone, and then the photo is not to blame.
  if (result.Outcome == PhotoOutcome::Unreadable && !KeepGoing(true) && _ending == Ending::Disconnected)
    taken->Outcome = PhotoOutcome::Cancelled;
}

void PhotoExportRun::ApplyReady() {
  while (!_steps.empty() && (_steps.front().IsAlbum || _steps.front().Result)) {
    Step step = std::move(_steps.front());
    _steps.pop_front();
    ++_firstSequence;
    Apply(step);
  }
}

// An album without photos has its line told when the run comes to it, while
// it goes on; it has no folder and does not count.
void PhotoExportRun::Apply(Step& step) {
  if (!step.IsAlbum) return ApplyPhoto(step);
  if (step.Empty && !_passedEnd) Show(step.Album, step.Folder);
}

void PhotoExportRun::ApplyPhoto(Step& step) {
  ++_takenBack;
  ImageAlbum& album = *_albums[step.Album];
  const ExportResult& result = *step.Result;
  if (result.Outcome == PhotoOutcome::Cancelled) {
    ++_dropped;
    _passedEnd = true;
    return;
  }
  if (result.Outcome != PhotoOutcome::Written) {
    ++_notCopied[static_cast<std::size_t>(result.Outcome)];
    LogLine(
        QStringLiteral("Skipped photo %1 of album %2: %3").arg(step.ImageId).arg(album.Title(), result.Why));
  }
  // Where the run ended: no album reached beyond this.
  if (Ends(result.Outcome)) {
    _passedEnd = true;
    return;
  }
  Show(step.Album, step.Folder);
  if (result.Outcome == PhotoOutcome::Written) {
    ++_written;
    CountIn(step.Album, 1);
    NoteWritten(step.Album, step.Folder, step.FileName);
  }
  if (PhotoDone) PhotoDone(step.InAlbum, step.Number, album);
}

// The album's line is told once; the album folder left behind is flushed.
void PhotoExportRun::Show(std::size_t album, const QString& folder) {
  if (_shown[album]) return;
  _shown[album] = true;
  if (folder != _shownFolder) FlushFolder(_shownFolder);
  _shownFolder = folder;
  if (AlbumStarted) AlbumStarted(static_cast<std::int64_t>(album) + 1, *_albums[album]);
}

// An album counts while it holds a photo of this run.
void PhotoExportRun::CountIn(std::size_t album, std::int64_t photos) {
  const bool held = _albumPhotos[album] > 0;
  _albumPhotos[album] += photos;
  _albumsCopied += (_albumPhotos[album] > 0) - held;
}

// A file that is not on the disk is not copied: the flush removed it, and it
// is told as a file that could not be written (or for what its flush said).
void PhotoExportRun::TakeOut(const FileToFlush& file) {
  --_written;
  CountIn(file.Album, -1);
  PhotoOutcome outcome = AtomicFile::OutcomeOf(file.Error);
  if (outcome != PhotoOutcome::DiskFull && outcome != PhotoOutcome::ReadOnly)
    outcome = PhotoOutcome::WriteFailed;
  ++_notCopied[static_cast<std::size_t>(outcome)];
  const QString why =
      QStringLiteral("could not flush %1 to the disk: %2")
          .arg(file.Folder.ItemOf(file.Name).NativePath(), QString::fromLocal8Bit(std::strerror(file.Error)));
  LogLine(QStringLiteral("Took back a photo of album %1: %2").arg(_albums[file.Album]->Title(), why));
  if (Ends(outcome)) EndOn(outcome, why);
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
      step.Result = ExportResult{ExportJob::Kind::Photo, 0, PhotoOutcome::Cancelled, {}, {}, {}};
  ApplyReady();
  // Stop after the last photo was written has no effect.
  if (_ending == Ending::Stopped && _handedOutAll && _dropped == 0) _ending = Ending::Complete;
}

// A large album is flushed in batches as it goes; its folder once it is done.
void PhotoExportRun::NoteWritten(std::size_t album, const QString& folder, const QString& name) {
  std::vector<FileToFlush>& files = _unflushed[folder];
  files.push_back({{}, name, album, 0});
  if (files.size() < kFlushBatch) return;
  const FolderHandle held = _folders->Made(folder);
  for (FileToFlush& file : files)
    file.Folder = held;
  Flush(std::exchange(files, {}), {});
}

void PhotoExportRun::FlushFolder(const QString& folder) {
  const auto it = _unflushed.find(folder);
  if (it == _unflushed.end()) return;
  const FolderHandle held = _folders->Made(folder);
  std::vector<FileToFlush> files = std::move(it.value());
  for (FileToFlush& file : files)
    file.Folder = held;
  _unflushed.erase(it);
  Flush(std::move(files), {held});
}

void PhotoExportRun::Flush(std::vector<FileToFlush> files, std::vector<FolderHandle> folders) {
  ExportJob job;
  job.JobKind = ExportJob::Kind::Flush;
  job.FilesToFlush = std::move(files);
  job.FoldersToFlush = std::move(folders);
  _pool->Submit(std::move(job));
}

void PhotoExportRun::WaitForFlushes() {
  for (bool idle = false; !idle;) {
    idle = _pool->Idle();
    for (const ExportResult& result : _pool->TakeResults())
      Take(result);
    if (!idle) _pool->WaitForResults(kWaitMs);
  }
}

// The files first, then the folders that list them, in one flush (the disk is
// waited for once). Album folders that hold nothing then (a file taken out, a
// link that failed after its folder was made) go, and the export folder is
// flushed again without them.
void PhotoExportRun::Finish() {
  if (!_pool) return;
  // Nothing was written, and a flush would have to wait on the window's thread.
  if (!_pool->CanWork()) return _pool.reset();
  std::vector<FileToFlush> files;
  std::vector<FolderHandle> folders;
  for (auto it = _unflushed.begin(); it != _unflushed.end(); ++it) {
    const FolderHandle held = _folders->Made(it.key());
    for (FileToFlush& file : it.value()) {
      file.Folder = held;
      files.push_back(std::move(file));
    }
    folders.push_back(held);
  }
  _unflushed.clear();
  if (const FolderHandle& destination = _folders->Destination()) folders.push_back(destination);
  if (!files.empty() || !folders.empty()) Flush(std::move(files), std::move(folders));
  WaitForFlushes();
  if (_folders->RemoveEmptyAlbums() > 0) {
    Flush({}, {_folders->Destination()});
    WaitForFlushes();
  }
  _pool.reset();
}
