#include "PhotoExportRun.h"

#include "AlbumItemsNotFound.h"
#include "AtomicFile.h"
#include "DiskError.h"
#include "ImageAlbum.h"
#include "SourceFailure.h"
#include "iPodImage.h"
#include "iPodImageFormat.h"

#include <CancellationScope.h>
#include <Cooperative.h>
#include <DatabaseDevice.h>
#include <DeviceFiles.h>
#include <DeviceLane.h>
#include <ErrorWords.h>
#include <Exceptions.h>
#include <Path.h>
#include <ProcessorCores.h>
#include <ReadOnlyFile.h>
#include <Thread.h>
#include <WindowThread.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// How long a wait for results lasts before Stop and the device are looked at again.
constexpr int kWaitMs = 20;
// How often the device and the export folder are looked for while nothing failed.
constexpr std::int64_t kCheckMs = 50;

const QString kStopPressed = QStringLiteral("Stop was pressed");

// Why a photo that lands on the file of an earlier one is not copied, when that one was not.
QString NotCopiedBefore(const QString& file) {
  return QStringLiteral("as in an earlier album, %1 was not copied").arg(file);
}

QString Photos(std::int64_t count) {
  return count == 1 ? QStringLiteral("1 photo") : QStringLiteral("%1 photos").arg(count);
}

// The calls under way to the device the photos come from, of all its readers
// (an earlier copy, the summary's look at the photos); none where its file
// system counts none. The first photo with a rendition tells the device.
std::shared_ptr<platform::CallsInFlight>
DeviceCallsOf(const std::vector<std::shared_ptr<ImageAlbum>>& albums) {
  for (const auto& album : albums)
    for (const auto& image : album->Images()) {
      const auto format = image->LargestFormat();
      if (!format) continue;
      try {
        const auto files = format->DeviceObject()->Files();
        const auto lane = files ? files->Lane() : nullptr;
        return lane ? lane->Calls() : nullptr;
      } catch (const RuntimeException&) {
        return nullptr; // the device object is gone: the run will find out
      }
    }
  return nullptr;
}

} // namespace

// `call`'s answer, made on the disk's own thread and waited for while the
// disk answers; nothing once the run gave up on it. `call` owns what it uses.
// Stop hurries the disk and does not cut the wait short: what the run was
// applying when the call began (an album's line, a photo's count) is carried
// through.
template <class F> auto PhotoExportRun::OnDisk(F call) {
  const platform::CancellationShield shield(_handingOut);
  auto answer = _disk->Call(std::move(call));
  if (!answer) GiveUpOnDisk();
  return answer;
}

PhotoExportRun::PhotoExportRun(std::vector<std::shared_ptr<ImageAlbum>> albums,
                               std::shared_ptr<platform::DestinationDisk> disk, FolderHandle destination,
                               Options options)
    : _albums(std::move(albums)), _disk(std::move(disk)),
      _folders(std::make_shared<ExportFolders>(std::move(destination))), _options(std::move(options)),
      _sources(DeviceCallsOf(_albums)), _flushes(_folders), _told(_albums.size()) {
  _flushes.Flushed = [this](const QString& path) {
    if (Flushed) Flushed(path);
  };
  _flushes.Log = [this](const QString& line) { LogLine(line); };
  _flushes.LetGoOfFiles = [this] { LetGoOfFilesBetweenPhotos(); };
  _flushes.OnDisk = [this](std::function<void()> call) {
    return OnDisk([call = std::move(call)] {
             call();
             return true;
           })
        .has_value();
  };
}

PhotoExportRun::PhotoExportRun(std::vector<std::shared_ptr<ImageAlbum>> albums, const FolderItem& destination,
                               Options options)
    : PhotoExportRun(std::move(albums), platform::DestinationDisk::For(destination.Parent().NativePath()),
                     FolderHandle::Open(destination), std::move(options)) {}

// A run left on the way (its fiber ended while it ran, the program quit)
// stops its workers at once. The last close of the export folder and the album folders may wait
// for the disk: never on the window's thread.
PhotoExportRun::~PhotoExportRun() {
  if (_pool) {
    _sources.LetGo(std::make_shared<std::vector<ExportJob>>(_pool->Cancel()));
    LetGoOfPool();
  }
  // Left on the way: what it made and left empty goes once the disk answers.
  if (!_end.Settled) LeaveCleanUpToTheDisk();
  _flushes.LetGoOfFolders();
  _disk->LetGo(std::move(_folders));
}

// Waiting for the workers to end and closing the files they hold wait for the
// device (a worker may still be reading from one that does not answer): on a
// fiber that is left to another thread.
void PhotoExportRun::LetGoOfPool() {
  if (_pool) _end.MostUnflushedBytes = _pool->MostUnflushedBytes();
  platform::LetGo(std::move(_pool));
}

ExportWorkerPool::Options PhotoExportRun::PoolOptions() const {
  ExportWorkerPool::Options pool;
  pool.Workers = _options.Workers > 0 ? _options.Workers : platform::ProcessorCores();
  pool.InFlight = _options.InFlight > 0 ? _options.InFlight : 4 * pool.Workers;
  pool.Workers = std::min(pool.Workers, pool.InFlight);
  // Where the system starts no worker, a fiber may not do the photos: the
  // event loop would wait for them.
  pool.CallerMayWork = !platform::InFiber();
  pool.MemoryBudget = _options.MemoryBudget;
  pool.Began = _options.Began;
  pool.Ended = _options.Ended;
  pool.Disk = _disk;
  pool.DeviceCalls = _sources.Calls();
  pool.Output = _options.Png ? RenditionEncoder::Output::Png : RenditionEncoder::Output::Jpeg;
  return pool;
}

void PhotoExportRun::LogLine(const QString& line) const {
  if (Log) Log(line);
}

void PhotoExportRun::EndRun(Ending ending, const QString& why) {
  if (_end.How != Ending::Complete) return;
  _end.How = ending;
  _end.Why = why;
  LogLine(QStringLiteral("The copy stops: ") + why);
}

// A full disk, a folder that cannot be written to or is gone fails every photo
// after this one as well.
bool PhotoExportRun::EndsTheRun(PhotoOutcome outcome) {
  return outcome == PhotoOutcome::DiskFull || outcome == PhotoOutcome::ReadOnly ||
         outcome == PhotoOutcome::FolderGone;
}

void PhotoExportRun::EndRunFor(PhotoOutcome outcome, const QString& why) {
  if (outcome == PhotoOutcome::DiskFull) EndRun(Ending::DiskFull, why);
  if (outcome == PhotoOutcome::ReadOnly || outcome == PhotoOutcome::FolderGone) EndRun(Ending::ReadOnly, why);
}

// A failure that escapes still leaves a count that matches the files on disk:
// whatever is under way is stopped as for Stop before it goes on up.
void PhotoExportRun::Run() {
  if (!WaitBehindEarlierCalls()) return LogPhotosNotTried();
  const ExportWorkerPool::Options pool = PoolOptions();
  _steps.SetInFlight(pool.InFlight);
  _pool = ExportWorkerPool::Start(pool);
  NoteWorkerThreads(pool);
  std::exception_ptr failure;
  try {
    if (!_folders->Destination())
      EndRun(Ending::ReadOnly, QStringLiteral("the export folder could not be opened"));
    if (_end.How == Ending::Complete) _flushes.FlushExportFolderEntry(*_pool);
    ExpectAlbumFolders();
    LogPhotosNotFound();
    if (_end.How == Ending::Complete) HandOutAll();
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure || _end.How != Ending::Complete) DropWhatIsUnderWay();
  // A photo still being dropped holds its own file: the device is not kept busy.
  _sources.LetGoAll();
  if (_end.How != Ending::Complete) LogPhotosNotTried();
  if (failure) std::rethrow_exception(failure);
}

// A disk or a device that still holds a call of an earlier copy (or of the
// summary's look at the photos) gets no worker of this one: the run waits
// behind that call, told as not answering, until it answers, Stop, the device
// goes, or the run gives up on the disk. False when it does not begin.
bool PhotoExportRun::WaitBehindEarlierCalls() {
  while (_disk->HoldsAnEarlierCall() || _sources.NotAnswering()) {
    if (!Answering() || StopAsked()) return false;
    if (DevicePresent && !DevicePresent()) {
      EndRun(Ending::Disconnected, QStringLiteral("the device was disconnected"));
      return false;
    }
    platform::Sleep(kWaitMs);
  }
  return true;
}

void PhotoExportRun::Stop() {
  _disk->Hurry();
  _handingOut.Close();
}

// Stop ends the hand-out wherever its fiber waits: the cancellation it
// raises is this run's own, and the run goes on to its end as stopped. One
// that the work around the run raised (its page closed) goes on up.
void PhotoExportRun::HandOutAll() {
  bool stopped = false;
  try {
    const platform::CancellationScope scope(_handingOut);
    for (std::size_t album = 0; album < _albums.size() && _end.How == Ending::Complete; ++album)
      HandOutAlbum(album);
    if (_end.How == Ending::Complete) _steps.AllHandedOut();
    if (_end.How == Ending::Complete) WaitForTheRest();
  } catch (const FiberCancelled&) {
    if (!_handingOut.IsClosing()) throw;
    stopped = true;
  }
  if (!stopped) return;
  platform::ThrowIfCancelled();
  EndRun(Ending::Stopped, kStopPressed);
}

// True, and the run ends as stopped, once Stop was asked for.
bool PhotoExportRun::StopAsked() {
  if (!StopRequested || !StopRequested()) return false;
  _disk->Hurry();
  EndRun(Ending::Stopped, kStopPressed);
  return true;
}

// Fewer workers copy as well, only slower; none at all ends the run before it begins.
void PhotoExportRun::NoteWorkerThreads(const ExportWorkerPool::Options& asked) {
  if (!_pool->CanWork())
    return EndRun(Ending::NoThread, QStringLiteral("the system would not start another thread"));
  if (_pool->ThreadsRefused() == 0) return;
  const int threads = _pool->WorkerThreads();
  LogLine(threads == 0 ? QStringLiteral("The system would not start another thread: the copy's own thread "
                                        "copies the photos")
                       : QStringLiteral("The system would not start another thread: %1 of %2 worker threads "
                                        "copy the photos")
                             .arg(threads)
                             .arg(asked.Workers));
}

// Album items without an image are counted among the photos not copied
// whatever becomes of the run: each is named before the first photo.
void PhotoExportRun::LogPhotosNotFound() {
  for (const auto& album : _albums)
    for (const QString& line : AlbumItems::NotFound(*album))
      LogLine(line);
}

// The photos never handed out and those dropped, and what ended the run.
void PhotoExportRun::LogPhotosNotTried() {
  std::int64_t photos = 0;
  for (const auto& album : _albums)
    photos += static_cast<std::int64_t>(album->Images().size());
  LogLine(QStringLiteral("The copy stopped with %1 not tried: %2")
              .arg(Photos(photos - _steps.HandedOut() + _steps.DroppedCount()), _end.Why));
}

// Each album asks for its folder by its cleaned title; the folders are told
// all the names first, so that a numbered name, where the disk refuses every
// other, is none an album could ask for.
void PhotoExportRun::ExpectAlbumFolders() {
  _askedFolders.clear();
  for (const auto& album : _albums)
    _askedFolders << Path::CleanStringForFileName(album->Title());
  _folders->Expect(_askedFolders);
}

// Two albums whose cleaned titles are equal share one folder.
void PhotoExportRun::HandOutAlbum(std::size_t album) {
  ImageAlbum& source = *_albums[album];
  const QString folder = _askedFolders.value(qsizetype(album), Path::CleanStringForFileName(source.Title()));
  const auto images = source.Images();
  _steps.AddAlbum(album, folder, images.empty());
  ApplyInOrder();
  std::int64_t inAlbum = 1;
  for (const auto& image : images) {
    // Looked at before each photo only, as a run of one photo after the other looks.
    if (StopAsked() || !FolderAndDeviceStillThere(false)) return;
    HandOutPhoto(album, inAlbum++, image, folder);
    if (_end.How != Ending::Complete) return;
    platform::Yield();
  }
  platform::Yield();
}

// A photo whose file an earlier photo of the run goes to already is not
// written again: it counts as that photo does (ApplyRepeat). The photos
// refused for want of descriptors are tried again before it; a job left
// waiting for room meanwhile is let go of, its file with it, and made again.
void PhotoExportRun::HandOutPhoto(std::size_t album, std::int64_t inAlbum,
                                  const std::shared_ptr<iPodImage>& image, const QString& folder) {
  const QString fileName = folder + QLatin1Char(' ') + QString::number(image->Id()) +
                           (_options.Png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
  const bool repeat = !_counts.Claim(folder, fileName);
  Step photo{false, image, album, inAlbum, 0, image->Id(), folder, fileName, false, repeat, false, {}};
  // A repeat has nothing to wait for.
  if (repeat) photo.Result.emplace();
  const std::uint64_t sequence = _steps.AddPhoto(std::move(photo));
  if (repeat) return ApplyInOrder();
  for (;;) {
    if (!TryAgainRefused()) return;
    ExportJob job;
    if (!LocateAndFill(*_steps.Of(sequence), sequence, job)) return;
    const Room room = WaitForRoom(job.Cost);
    if (room == Room::None) return;
    if (room == Room::Made) {
      _pool->Submit(std::move(job));
      return CollectResults(0);
    }
  }
}

// The job of the photo `step`, ready to submit; false when there is none: the
// photo failed (or waits to be tried again), or the run ended.
bool PhotoExportRun::LocateAndFill(Step& step, std::uint64_t sequence, ExportJob& job) {
  ExportResult failure = ResultOf(ExportJob::Kind::Photo, sequence, PhotoOutcome::Unreadable);
  if (!LocateRendition(*step.Image, job, failure)) {
    // A rendition that cannot be read from a device that has gone is no fault of the photo.
    if (!FolderAndDeviceStillThere(true)) return false;
    if (failure.Outcome == PhotoOutcome::TooManyFiles && !step.TriedAlone) {
      _steps.TryAgainLater(sequence);
      return false;
    }
    step.Result = failure;
    ApplyInOrder();
    return false;
  }
  job.Sequence = sequence;
  job.Folders = _folders;
  job.Album = step.Folder;
  job.FileName = step.FileName;
  job.Cost = RenditionEncoder::WorkingBytes(job.Facts, job.Source.Length);
  return true;
}

// Its thumbnail file is opened here, on this thread (and copied first where
// the device reads no file in place), and held among the files used last;
// its bytes are read by the worker.
bool PhotoExportRun::LocateRendition(iPodImage& image, ExportJob& job, ExportResult& failure) {
  const auto format = image.LargestFormat();
  if (!format) {
    failure.Outcome = PhotoOutcome::Damaged;
    failure.Why = QStringLiteral("the photo database holds no rendition of it");
    return false;
  }
  bool opened = true;
  int error = 0;
  try {
    job.Source = format->Source();
    _sources.Use(job.Source.File);
  } catch (const RuntimeException& e) {
    failure.Why = e.Message;
    error = e.ErrorNumber;
    opened = false;
  } catch (const std::exception& e) {
    failure.Why = QString::fromUtf8(e.what());
    opened = false;
  }
  // Out of the catch block: asking a phone what stands there gives way.
  if (!opened) {
    if (AtomicFile::OutcomeOf(error) == PhotoOutcome::TooManyFiles)
      failure.Outcome = PhotoOutcome::TooManyFiles;
    else if (auto cause = SourceFailure::Of(*format)) {
      failure.Outcome = cause->Outcome;
      if (!cause->Why.isEmpty()) failure.Why = std::move(cause->Why);
    }
    return false;
  }
  job.Facts = {format->PixelFormat(), static_cast<std::int32_t>(format->Width()),
               static_cast<std::int32_t>(format->Height()), format->FormatId()};
  return true;
}

// Room in the pool, and no more photos in flight than the steps allow: a photo that a busy
// machine holds up holds the run up too, so the page never tells a photo far
// behind what is already written, and Stop still leaves the photos after it.
// No photo more either while files let go of wait for a volume to close them,
// nor while photos refused for want of descriptors wait to be tried again:
// those come first, and hold up the photos after them.
PhotoExportRun::Room PhotoExportRun::WaitForRoom(std::int64_t cost) {
  for (;;) {
    if (_steps.AnyToTryAgain()) return Room::TryAgainFirst;
    if (_steps.RoomInFlight() && _pool->HasRoomFor(cost) && _sources.HasRoom()) return Room::Made;
    if (!WaitForResultsAWhile()) return Room::None;
  }
}

// Each photo refused for want of descriptors, on its own once the run let go
// of what it holds; refused again, it is not copied. False once the run ended.
bool PhotoExportRun::TryAgainRefused() {
  while (_steps.AnyToTryAgain() && _end.How == Ending::Complete) {
    if (!LetGoOfHeldFiles()) return false;
    const std::uint64_t sequence = _steps.TakeToTryAgain();
    if (!TryAgainAlone(sequence)) return false;
  }
  return _end.How == Ending::Complete;
}

bool PhotoExportRun::TryAgainAlone(std::uint64_t sequence) {
  Step& step = *_steps.Of(sequence); // without a result, it is still there
  step.TriedAlone = true;
  ExportJob job;
  if (LocateAndFill(step, sequence, job)) _pool->Submit(std::move(job));
  return WaitForPhotosUnderWay();
}

// Out of descriptors: every photo under way comes back, and the run lets go
// of what it holds between photos; from then on it holds half as many of
// each, with half as many photos in flight, so as not to run out again at once.
bool PhotoExportRun::LetGoOfHeldFiles() {
  if (!WaitForPhotosUnderWay()) return false;
  LetGoOfFilesBetweenPhotos();
  _steps.HalveInFlight();
  _sources.KeepFewer();
  // The album folders are closed on the disk's thread: the workers hold their
  // lock while they make one, and closing one waits for the disk too.
  OnDisk([folders = _folders] {
    folders->KeepFewerOpen();
    return true;
  });
  _pool->KeepFewerFilesAwaitingFlush();
  return true;
}

// Takes no result in: the flushes ask for it in the middle of taking them in.
// The files and folders waiting for their flush are closed once it is done.
void PhotoExportRun::LetGoOfFilesBetweenPhotos() {
  _sources.LetGoAll();
  OnDisk([folders = _folders] {
    folders->LetGoOfOpenFolders();
    return true;
  });
  for (;;) {
    _pool->FlushWaitingNow();
    if (_sources.AllClosed() && _pool->FlushesUnderWay() == 0) return;
    if (!Answering()) return;
    platform::Sleep(1);
  }
}

bool PhotoExportRun::WaitForPhotosUnderWay() {
  CollectResults(0);
  while (_pool->PhotosUnderWay() > 0)
    if (!WaitForResultsAWhile()) return false;
  CollectResults(0);
  return _end.How == Ending::Complete;
}

// False (and the run ends) once the export folder or the device is gone.
bool PhotoExportRun::FolderAndDeviceStillThere(bool checkNow) {
  if (_end.How != Ending::Complete) return false;
  const std::int64_t now = platform::Milliseconds();
  if (!checkNow && now - _lastCheckMs < kCheckMs) return true;
  _lastCheckMs = now;
  // Looked at every few dozen milliseconds: the answer (often from what the
  // system knows) is no sign that the disk works.
  const platform::CancellationShield shield(_handingOut);
  const std::optional<bool> inPlace = _disk->Look([folders = _folders] { return folders->InPlace(); });
  if (!inPlace) GiveUpOnDisk();
  // Given up on: the destination does not answer.
  if (!inPlace) return false;
  if (!*inPlace) {
    EndRun(Ending::ReadOnly,
           QStringLiteral("the folder %1 or an album folder in it was moved, removed or replaced")
               .arg(_folders->Destination().Item().NativePath()));
    return false;
  }
  if (!DevicePresent || DevicePresent()) return true;
  EndRun(Ending::Disconnected, QStringLiteral("the device was disconnected"));
  return false;
}

// Takes in what comes within a wait; false once the run has ended: Stop, or
// the export folder or the device gone.
bool PhotoExportRun::WaitForResultsAWhile() {
  CollectResults(kWaitMs);
  return Answering() && !StopAsked() && FolderAndDeviceStillThere(false);
}

void PhotoExportRun::CollectResults(int waitMs) {
  if (waitMs > 0) _pool->WaitForResults(waitMs);
  for (const ExportResult& result : _pool->TakeResults())
    Receive(result);
  ApplyInOrder();
}

// A photo's result waits for the photos before it; a flush's is counted now.
void PhotoExportRun::Receive(const ExportResult& result) {
  if (result.JobKind == ExportJob::Kind::Flush) {
    for (const UnflushedFile& file : _flushes.Receive(result))
      TakeOutUnflushed(file);
    for (const UnflushedFolder& folder : result.FoldersNotFlushed)
      TellUnflushedFolder(folder);
    return;
  }
  Step* step = _steps.Of(result.Sequence);
  if (!step) return;
  if (result.Outcome == PhotoOutcome::TooManyFiles && !step->TriedAlone)
    return _steps.TryAgainLater(result.Sequence);
  std::optional<ExportResult>& taken = step->Result;
  taken = result;
  if (EndsTheRun(result.Outcome)) EndRunFor(result.Outcome, result.Why);
  // So does a device that has gone, and then the photo is not to blame.
  if (result.Outcome == PhotoOutcome::Unreadable && !FolderAndDeviceStillThere(true) &&
      _end.How == Ending::Disconnected)
    taken->Outcome = PhotoOutcome::Cancelled;
}

void PhotoExportRun::ApplyInOrder() {
  while (std::optional<Step> step = _steps.TakeNext()) {
    if (!step->IsAlbum) {
      step->Repeat ? ApplyRepeat(*step) : ApplyPhoto(*step);
    } else if (step->Empty && !_steps.Passed()) {
      // An album without photos has its line told when the run comes to it,
      // while it goes on; it has no folder and does not count.
      TellAlbum(step->Album, step->Folder);
    }
  }
}

// A photo written counts as the file it stands in on the disk, which an
// earlier photo may have put there (an album the disk takes as another's).
void PhotoExportRun::ApplyPhoto(Step& step) {
  ImageAlbum& album = *_albums[step.Album];
  const ExportResult& result = *step.Result;
  if (result.Outcome == PhotoOutcome::Cancelled) {
    _steps.Dropped();
    _steps.Pass();
    return;
  }
  const bool written = result.Outcome == PhotoOutcome::Written;
  const bool named = _counts.Named(step.Folder);
  const std::int64_t writtenAfterAll = _counts.WrittenAfterAll();
  if (!result.Folder.isEmpty()) LearnAlbumFolder(step.Album, step.Folder, result.Folder);
  if (!written && !named) NameAlbumFolders({step.Folder});
  const QString folder = _told.OnDisk(step.Folder);
  const PhotoOutcome counted =
      _counts.Count(step.Folder, step.FileName, result.Folder, result.FileName, result.Outcome);
  // A folder made new may be where photos that failed before would have gone.
  if (written && !named) NameAlbumFolders(_counts.FoldersNotNamed());
  if (_counts.WrittenAfterAll() > writtenAfterAll) LogCopiedAfterAll(step);
  if (counted != result.Outcome && written)
    LogSkipped(step, NotCopiedBefore(result.FileName));
  else if (counted != PhotoOutcome::Written)
    LogSkipped(step, result.Why);
  // Where the run ended: no album reached beyond this.
  if (EndsTheRun(result.Outcome)) {
    _steps.Pass();
    return;
  }
  TellAlbum(step.Album, folder);
  if (counted == PhotoOutcome::Written && written) _flushes.Written(folder);
  if (PhotoDone) PhotoDone(step.InAlbum, step.Number, album);
}

// The album folder that the disk holds for a name asked for, as the album
// whose photo went there learns it.
void PhotoExportRun::LearnAlbumFolder(std::size_t album, const QString& asked, const QString& onDisk) {
  _told.Learn(asked, onDisk);
  TellAlbumFolder(album, asked);
}

// Every album whose folder is named other than its title is told once, with
// both names and why; the result page counts them. Albums that share a
// folder are told each, an album the disk refused every name of is not: its
// photos are told.
void PhotoExportRun::TellAlbumFolder(std::size_t album, const QString& asked) {
  const ExportFolders::AlbumPlace named = _folders->NamedAs(asked);
  if (named.Name.isEmpty() || named.Error != 0) return;
  const QString& title = _albums[album]->Title();
  const bool renamed = named.Name != title;
  if (!_told.TellFolder(album, renamed) || !renamed) return;
  LogLine(QStringLiteral("The album \"%1\" is copied into the folder %2%3")
              .arg(title, _folders->Destination().ItemOf(named.Name).NativePath(), WhyNamed(asked, named)));
}

// Why the folder of the album that asked for `asked` is named as `named` says.
QString PhotoExportRun::WhyNamed(const QString& asked, const ExportFolders::AlbumPlace& named) const {
  if (!named.Refused.isEmpty()) {
    QStringList names;
    for (const auto& [name, error] : named.Refused)
      names << QStringLiteral("%1 (%2)").arg(_folders->Destination().ItemOf(name).NativePath(),
                                             platform::ErrorWords(error));
    return QStringLiteral(": the disk does not take the name %1").arg(names.join(QStringLiteral(", nor ")));
  }
  if (named.Name == asked) return QStringLiteral(": no folder can be named exactly as the title");
  if (named.Name == Path::CleanStringForStrictDisks(asked))
    return QStringLiteral(" so that other systems can open it");
  return QStringLiteral(": the disk or other systems take that name and the title as one");
}

// A photo that failed before the disk named its album folder was asked for
// a file that may stand in a folder of another album's (a disk that takes
// both titles as one): the photos of those of `folders` count with that file.
void PhotoExportRun::NameAlbumFolders(const QStringList& folders) {
  if (folders.isEmpty()) return;
  const auto named = OnDisk([folders, exportFolders = _folders] {
    QList<std::pair<QString, QString>> found;
    for (const QString& folder : folders)
      if (QString onDisk = exportFolders->TakesAs(folder); !onDisk.isEmpty()) found.append({folder, onDisk});
    return found;
  });
  for (const auto& [folder, onDisk] : named.value_or(QList<std::pair<QString, QString>>{}))
    _counts.TakesAs(folder, onDisk);
}

// Photos told as skipped before are in the file of the photo `step`: the
// disk takes their album and this one as one folder.
void PhotoExportRun::LogCopiedAfterAll(const Step& step) const {
  LogLine(
      QStringLiteral("Copied photo %1 of album %2 into the file the disk holds for a photo skipped before in "
                     "another album: that one is copied after all")
          .arg(step.ImageId)
          .arg(_albums[step.Album]->Title()));
}

// As the earlier photo of its file counted; dropped with it, and after the end.
void PhotoExportRun::ApplyRepeat(Step& step) {
  const std::optional<PhotoOutcome> outcome =
      _steps.Passed() ? std::nullopt : _counts.CountAgain(step.Folder, step.FileName);
  if (!outcome) {
    _steps.Dropped();
    return;
  }
  if (*outcome != PhotoOutcome::Written) LogSkipped(step, NotCopiedBefore(step.FileName));
  if (*outcome == PhotoOutcome::Written) TellAlbumFolder(step.Album, step.Folder);
  TellAlbum(step.Album, _told.OnDisk(step.Folder));
  if (PhotoDone) PhotoDone(step.InAlbum, step.Number, *_albums[step.Album]);
}

void PhotoExportRun::LogSkipped(const Step& step, const QString& why) const {
  LogLine(QStringLiteral("Skipped photo %1 of album %2: %3")
              .arg(step.ImageId)
              .arg(_albums[step.Album]->Title(), why));
}

// The album's line is told once; the album folder left behind is flushed.
void PhotoExportRun::TellAlbum(std::size_t album, const QString& folder) {
  QString left;
  if (!_told.Tell(album, folder, left)) return;
  if (!left.isEmpty()) _flushes.Leave(*_pool, left);
  if (AlbumStarted) AlbumStarted(static_cast<std::int64_t>(album) + 1, *_albums[album]);
}

// A file that is not on the disk is not copied: the flush removed it (its
// folder goes to the disk again without it), and it is told as a file that
// could not be written (or for what its flush said).
// A photo not yet taken back in order fails with it; those taken back (the
// photo that wrote it, or one that landed on it first) are taken out of the
// count again.
void PhotoExportRun::TakeOutUnflushed(const UnflushedFile& file) {
  if (file.NotAnswered) {
    _counts.Unsettled(file.Album, file.Name);
    LogLine(QStringLiteral("Kept the photo %1, which may not be whole on the disk: its flush got no answer")
                .arg(file.Name));
    return;
  }
  PhotoOutcome outcome = OnDisk([folders = _folders, error = file.Error] {
                           return DiskError::OutcomeOf(folders->Destination(), error);
                         }).value_or(PhotoOutcome::WriteFailed);
  if (outcome != PhotoOutcome::DiskFull && outcome != PhotoOutcome::ReadOnly)
    outcome = PhotoOutcome::WriteFailed;
  const QString why = QStringLiteral("could not flush %1 to the disk: %2")
                          .arg(file.Path, QString::fromLocal8Bit(std::strerror(file.Error)));
  if (file.RemoveError != 0) {
    KeepUnflushed(file, why);
  } else {
    _flushes.TakenOut(*_pool, file.Album);
    if (Step* step = _steps.Of(file.Sequence))
      step->Result = ResultOf(ExportJob::Kind::Photo, file.Sequence, outcome, why);
    if (_counts.TakeOut(file.Album, file.Name, outcome))
      LogLine(QStringLiteral("Took back the photo %1: %2").arg(file.Name, why));
  }
  if (EndsTheRun(outcome)) EndRunFor(outcome, why);
}

// A file whose flush failed and that could not be removed either stands on
// the disk under its name: it counts, for it is there, and is told as a photo
// the disk may not hold whole.
void PhotoExportRun::KeepUnflushed(const UnflushedFile& file, const QString& why) {
  _counts.Unsettled(file.Album, file.Name);
  LogLine(QStringLiteral("Kept the photo %1, which may not be whole on the disk: %2; it could not be removed "
                         "either: %3")
              .arg(file.Name, why, QString::fromLocal8Bit(std::strerror(file.RemoveError))));
}

// A folder whose flush failed may not list on the disk what it lists here:
// the photos in it (in all of them, for the export folder or the folder that
// lists it) stay counted, for their files are there, and are told as photos
// the disk may not hold.
void PhotoExportRun::TellUnflushedFolder(const UnflushedFolder& folder) {
  if (_end.Settled) {
    LogLine(QStringLiteral("Could not flush the folder %1 to the disk after the copy")
                .arg(folder.Folder.NativePath()));
    return;
  }
  const FolderHandle& destination = _folders->Destination();
  const bool album = folder.Folder.Parent() == destination.Item();
  const QString name = album ? folder.Folder.Name() : QString();
  _counts.Unsettled(name);
  const QString why = folder.Error == ETIMEDOUT ? QStringLiteral("the disk did not answer")
                                                : QString::fromLocal8Bit(std::strerror(folder.Error));
  LogLine(QStringLiteral("Could not flush the folder %1 to the disk: %2; %3 in it may not be on the disk")
              .arg(folder.Folder.NativePath(), why,
                   album ? Photos(_counts.PhotosIn(name)) : QStringLiteral("the photos")));
}

void PhotoExportRun::WaitForTheRest() {
  while (!_steps.Empty()) {
    if (!TryAgainRefused()) return;
    CollectResults(kWaitMs);
    if (_steps.Empty() || StopAsked() || !FolderAndDeviceStillThere(false)) return;
  }
}

// What was committed counts; everything still under way is dropped unseen.
void PhotoExportRun::DropWhatIsUnderWay() {
  _sources.LetGo(std::make_shared<std::vector<ExportJob>>(_pool->Cancel()));
  _disk->Hurry();
  while (_pool->Committing() && Answering())
    platform::Sleep(1);
  for (const ExportResult& result : _pool->TakeResults())
    Receive(result);
  _steps.DropTheRest();
  ApplyInOrder();
  // Stop after the last photo was written has no effect.
  if (_end.How == Ending::Stopped && _steps.HandedOutAll() && _steps.DroppedCount() == 0)
    _end.How = Ending::Complete;
}

// Once the run has ended, a photo still being read is not waited for
// (Settled); nor is the destination, once the run gave up on it.
void PhotoExportRun::WaitForFlushes() {
  while (!_end.HandedBack) {
    const bool idle = _pool->Settled();
    for (const ExportResult& result : _pool->TakeResults())
      Receive(result);
    if (idle || !Answering()) return;
    _pool->WaitForResults(kWaitMs);
  }
}

// False once the run gave up on the destination, which it does here when the
// disk kept a call waiting past its patience; the running fiber's notice hears
// meanwhile whether the device or the disk keeps a call waiting.
bool PhotoExportRun::Answering() {
  _sources.TellNotAnswering();
  if (_disk->Answers()) return true;
  GiveUpOnDisk();
  return false;
}

// What was under way is told as the pool hands it back: a commit without an
// answer as stopped, a file or folder whose flush got none as one the disk
// may not hold. Nothing more is asked of the destination. Once the run's
// files are settled, a give-up (in its clean-up) costs the run nothing.
void PhotoExportRun::GiveUpOnDisk() {
  if (_end.HandedBack) return;
  _end.HandedBack = true;
  _end.GaveUp = !_end.Settled;
  _disk->GiveUp();
  const QString folder = _folders->Destination().Item().NativePath();
  if (_disk->ThreadRefused())
    EndRun(Ending::NoThread, QStringLiteral("the system would not start another thread"));
  else if (_end.How == Ending::Complete && !_end.Settled)
    EndRun(Ending::NotAnswering, QStringLiteral("the disk of %1 did not answer").arg(folder));
  else
    LogLine(QStringLiteral("The disk of %1 did not answer: the copy waits for it no longer").arg(folder));
  if (_pool)
    for (const ExportResult& result : _pool->GiveUp())
      Receive(result);
}

// Once every file and folder the run wrote is on the disk (or told as not),
// the run's counts and ending are what it tells: what it tidies up after
// them can change neither.
void PhotoExportRun::Finish() {
  if (!_pool || !_pool->CanWork()) return FinishWithoutWorkers();
  if (_end.How != Ending::Complete) _disk->Hurry();
  if (!_end.HandedBack) _flushes.FlushTheRest(*_pool);
  WaitForFlushes();
  _end.Settled = true;
  if (_end.HandedBack)
    LeaveCleanUpToTheDisk();
  else
    CleanUp();
  LetGoOfPool();
}

// Nothing was written (no worker, or the run never began behind a disk that
// held an earlier copy's call), and nothing is flushed: the export folder's
// entry never was either. Its removal goes to the disk's thread too.
void PhotoExportRun::FinishWithoutWorkers() {
  _end.Settled = true;
  if (ExportFolderToGo()) {
    if (const auto listing =
            OnDisk([folders = _folders] { return bool(folders->RemoveExportFolderIfEmpty()); }))
      _end.ExportFolderRemoved = *listing;
    else
      LeaveCleanUpToTheDisk();
  }
  LetGoOfPool();
}

// The album folders made that hold nothing go (a file taken out, a link that
// failed after its folder was made), and the export folder is flushed again
// without them; so does an export folder made for a run that wrote nothing.
// A folder that holds photos is not asked at all. Where the disk stops
// answering meanwhile, the rest goes once it answers.
void PhotoExportRun::CleanUp() {
  const auto removed = OnDisk([folders = _folders, holding = _counts.FoldersWithFiles()] {
    return folders->RemoveEmptyAlbumFolders(holding);
  });
  if (!removed) return LeaveCleanUpToTheDisk();
  if (*removed > 0) {
    _flushes.FlushFolder(*_pool, _folders->Destination());
    WaitForFlushes();
  }
  if (_end.HandedBack || !ExportFolderToGo()) return;
  std::optional<FolderHandle> listing =
      OnDisk([folders = _folders] { return folders->RemoveExportFolderIfEmpty(); });
  if (!listing) return LeaveCleanUpToTheDisk();
  _end.ExportFolderRemoved = bool(*listing);
  _flushes.FlushFolder(*_pool, std::move(*listing));
  WaitForFlushes();
}

// The disk was given up on: its thread tidies up once the calls the run left
// behind have come back (a late album folder goes with its late file first),
// and nobody waits for it.
void PhotoExportRun::LeaveCleanUpToTheDisk() {
  _disk->CleanUpOnceBack(
      [folders = _folders, holding = _counts.FoldersWithFiles(), exportFolder = ExportFolderToGo()] {
        folders->RemoveEmptyAlbumFolders(holding);
        if (exportFolder) folders->RemoveExportFolderIfEmpty();
      });
}

// A run over no albums at all that went to its end keeps the folder: it is
// what its result shows, empty. Every other run that wrote nothing leaves none.
bool PhotoExportRun::ExportFolderToGo() const {
  if (!_options.RemoveEmptyExportFolder || _counts.Files() > 0) return false;
  return !(_albums.empty() && _end.How == Ending::Complete);
}
