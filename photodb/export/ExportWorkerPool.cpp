#include "ExportWorkerPool.h"

#include "AtomicFile.h"
#include "DiskError.h"
#include "ExportFolders.h"
#include "SideBySideFlush.h"

#include <Cooperative.h>
#include <ErrorWords.h>
#include <Exceptions.h>
#include <QFile>
#include <QScopeGuard>
#include <ThreadStart.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Buffers a worker keeps between photos; one beyond this (a very large
// original) is given back after its photo.
constexpr std::size_t kKeptBufferBytes = std::size_t{64} << 20;
// Files written and kept open until their flush, per worker. The more wait,
// the fewer of the file system's journal commits serve them all: a flush
// finds a file written before the last commit on the disk already.
constexpr std::size_t kFilesAwaitingFlushPerWorker = 32;

// Files kept open until their flush, at most: a quarter of the files the
// process may hold open, whatever the limit, and never fewer than are flushed
// side by side.
std::size_t FilesAwaitingFlushAtMost(int workers) {
  std::size_t most = kFilesAwaitingFlushPerWorker * static_cast<std::size_t>(std::max(workers, 1));
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    most = std::min<std::size_t>(most, limit.rlim_cur / 4);
  return std::max(most, SideBySideFlush::kThreads);
}

ExportResult Outcome(const ExportJob& job, PhotoOutcome outcome, QString why = {}) {
  return ResultOf(job.JobKind, job.Sequence, outcome, std::move(why));
}

// A failure of the disk with `error`, told as `why`: counted for what the disk is now.
ExportResult DiskFailure(const ExportJob& job, const FolderHandle& destination, int error, const QString& why,
                         std::int64_t bytesNeeded = 0) {
  DiskError::Judged judged = DiskError::Judge(destination, error, why, bytesNeeded);
  return Outcome(job, judged.Outcome, std::move(judged.Why));
}

} // namespace

// What a worker keeps from photo to photo.
struct ExportWorkerPool::Worker {
  Worker(RenditionEncoder::Output output, bool isCaller) : Encoder(output), IsCaller(isCaller) {}
  RenditionEncoder Encoder;
  QByteArray Bytes; // the rendition being encoded
  // The caller takes its results itself once Submit returns: nobody to wake.
  const bool IsCaller;

  void Trim() {
    Encoder.Trim(kKeptBufferBytes);
    if (static_cast<std::size_t>(Bytes.capacity()) > kKeptBufferBytes) Bytes = QByteArray();
  }
};

// Counted while a thread waits for the device or the disk: Close does not
// wait for it.
class ExportWorkerPool::InCall {
public:
  explicit InCall(ExportWorkerPool& pool) : _pool(pool) { Count(1); }
  ~InCall() { Count(-1); }
  InCall(const InCall&) = delete;
  InCall& operator=(const InCall&) = delete;

private:
  void Count(int by) {
    {
      std::lock_guard lock(_pool._lock);
      _pool._threads.InCall += by;
    }
    _pool._threadEndedOrInCall.notify_all();
  }
  ExportWorkerPool& _pool;
};

ExportWorkerPool::ExportWorkerPool(Options options)
    : _options(std::move(options)), _flush(FilesAwaitingFlushAtMost(_options.Workers)) {}

ExportWorkerPool::Handle ExportWorkerPool::Start(Options options) {
  // A pool that is given no disk (a test's) waits for its own.
  if (!options.Disk) options.Disk = platform::DestinationDisk::For(QString());
  std::shared_ptr<ExportWorkerPool> pool(new ExportWorkerPool(std::move(options)));
  pool->Begin(pool);
  return Handle(std::move(pool));
}

void ExportWorkerPool::Begin(const std::shared_ptr<ExportWorkerPool>& self) {
  _self = self;
  if (!(_options.CallerMayWork && _options.Workers <= 1)) StartWorkers(self);
  if (_threads.Workers == 0 && _options.CallerMayWork)
    _caller = std::make_unique<Worker>(_options.Output, true);
}

// As many as the system starts, up to the number asked for; each holds the
// pool until it ends.
void ExportWorkerPool::StartWorkers(const std::shared_ptr<ExportWorkerPool>& self) {
  const int asked = std::max(_options.Workers, 1);
  while (_threads.Workers < asked) {
    {
      std::lock_guard lock(_lock);
      ++_threads.Live;
    }
    if (!platform::StartDetachedThread(kWorkerThread, [self] {
          self->Work();
          self->ThreadEnded();
        })) {
      std::lock_guard lock(_lock);
      --_threads.Live;
      break;
    }
    ++_threads.Workers;
  }
  _threads.Refused = asked - _threads.Workers;
}

void ExportWorkerPool::ThreadEnded() {
  {
    std::lock_guard lock(_lock);
    --_threads.Live;
  }
  _threadEndedOrInCall.notify_all();
}

ExportWorkerPool::~ExportWorkerPool() = default;

ExportWorkerPool::Handle& ExportWorkerPool::Handle::operator=(Handle&& other) noexcept {
  if (this == &other) return *this;
  if (_pool) _pool->Close();
  _pool = std::move(other._pool);
  return *this;
}

ExportWorkerPool::Handle::~Handle() {
  if (_pool) _pool->Close();
}

// Flushes not yet begun are dropped too: what they would keep is written all
// the same. A thread inside a call to the disk is not waited for.
void ExportWorkerPool::Close() {
  std::unique_lock lock(_lock);
  _stopping = true;
  _cancelled = true;
  _pending -= static_cast<int>(_queue.size());
  _queue.clear();
  _flush.DropQueued();
  lock.unlock();
  _jobQueued.notify_all();
  _flush.TellAll();
  _budgetFreed.notify_all();
  lock.lock();
  _threadEndedOrInCall.wait(lock, [this] { return _threads.Live <= _threads.InCall; });
}

bool ExportWorkerPool::HasRoomFor(std::int64_t cost) const {
  std::lock_guard lock(_lock);
  if (_pending == 0) return true;
  return _pending < std::max(_options.InFlight, 1) &&
         (_options.MemoryBudget <= 0 || _pendingCost + cost <= _options.MemoryBudget);
}

void ExportWorkerPool::Submit(ExportJob job) {
  if (job.JobKind == ExportJob::Kind::Flush) {
    std::optional<Flusher> flushedBy;
    {
      std::lock_guard lock(_lock);
      flushedBy = QueueFlush(std::move(job), false);
    }
    if (flushedBy) HandOverFlushes(*flushedBy);
    return;
  }
  {
    std::lock_guard lock(_lock);
    ++_pending;
    _pendingCost += job.Cost;
    if (!_caller) _queue.push_back(std::move(job));
  }
  if (!_caller) return _jobQueued.notify_one();
  Process(job, *_caller);
  _caller->Trim();
}

std::vector<ExportResult> ExportWorkerPool::TakeResults() {
  std::lock_guard lock(_lock);
  return std::exchange(_results, {});
}

// The caller's thread has nothing to do meanwhile: what waits for its flush is due.
void ExportWorkerPool::WaitForResults(int timeoutMs) {
  {
    std::lock_guard lock(_lock);
    // With nothing under way no result can come.
    if (!_results.empty() || (_pending == 0 && _flush.Pending() == 0)) return;
  }
  FlushWaitingNow();
  _resultsReady.Wait(timeoutMs);
}

// With the lock held. Who is to be handed the flushes now: nobody while the
// flusher's thread waits for a batch, or where the worker that queued them
// takes them itself before its next photo (`byWorker`).
std::optional<ExportWorkerPool::Flusher> ExportWorkerPool::QueueFlush(ExportJob job, bool byWorker) {
  _flush.Add(std::move(job));
  if (_flush.By() == Flusher::NotYet) _flush.DecideBy(StartFlusher());
  if (_flush.By() == Flusher::OwnThread && !_flush.Due()) return std::nullopt;
  if (_flush.By() == Flusher::Workers && byWorker) return std::nullopt;
  return _flush.By();
}

void ExportWorkerPool::FlushWaitingNow() {
  Flusher flushedBy = Flusher::NotYet;
  {
    std::lock_guard lock(_lock);
    if (!_flush.Hurry()) return;
    flushedBy = _flush.By();
  }
  HandOverFlushes(flushedBy);
}

int ExportWorkerPool::PhotosUnderWay() const {
  std::lock_guard lock(_lock);
  return _pending;
}

int ExportWorkerPool::FlushesUnderWay() const {
  std::lock_guard lock(_lock);
  return _flush.Pending();
}

// Fewer files waiting make a smaller batch due.
void ExportWorkerPool::KeepFewerFilesAwaitingFlush() {
  std::lock_guard lock(_lock);
  _flush.KeepFewer();
  if (_flush.Due()) _flush.TellDue();
}

// Without the lock.
void ExportWorkerPool::HandOverFlushes(Flusher flushedBy) {
  if (flushedBy == Flusher::OwnThread) return _flush.TellDue();
  if (flushedBy == Flusher::Workers) return _jobQueued.notify_all();
  FlushHere();
}

std::vector<ExportJob> ExportWorkerPool::Cancel() {
  std::vector<ExportJob> dropped;
  {
    std::lock_guard lock(_lock);
    _cancelled = true;
    for (ExportJob& job : _queue) {
      --_pending;
      _pendingCost -= job.Cost;
      dropped.push_back(std::move(job));
    }
    _queue.clear();
  }
  _budgetFreed.notify_all();
  return dropped;
}

bool ExportWorkerPool::Committing() const {
  std::lock_guard lock(_lock);
  return _committing > 0;
}

std::vector<ExportResult> ExportWorkerPool::GiveUp() {
  std::lock_guard lock(_lock);
  _givenUp = true;
  std::vector<ExportResult> results = std::exchange(_results, {});
  for (ExportResult& flush : _flush.Unanswered())
    results.push_back(std::move(flush));
  return results;
}

bool ExportWorkerPool::Idle() {
  return AtRest(false);
}

bool ExportWorkerPool::Settled() {
  return AtRest(true);
}

// No flush under way, nor any photo but, where `readsLeft` and the pool was
// cancelled, those still being read (which put nothing in place); else what
// waits for its flush is flushed now.
bool ExportWorkerPool::AtRest(bool readsLeft) {
  {
    std::lock_guard lock(_lock);
    const int leftToEnd = readsLeft && _cancelled ? _reading : 0;
    if (_pending == leftToEnd && _flush.Pending() == 0) return true;
  }
  FlushWaitingNow();
  return false;
}

// Called with the lock held.
ExportWorkerPool::Flusher ExportWorkerPool::StartFlusher() {
  const std::shared_ptr<ExportWorkerPool> self = _self.lock();
  ++_threads.Live;
  if (self && platform::StartDetachedThread(kFlushThread, [self] {
        self->FlushWork();
        self->ThreadEnded();
      }))
    return Flusher::OwnThread;
  --_threads.Live;
  return _threads.Workers == 0 ? Flusher::Caller : Flusher::Workers;
}

// The next photo of a worker (`photos`), or the flushes waiting; false once
// the pool stops. A worker takes the flushes too while no thread of their own
// does, before its next photo, so that the files waiting for a flush stay few.
bool ExportWorkerPool::TakeJob(ExportJob& photo, FlushBatch& flushes, bool photos) {
  std::unique_lock lock(_lock);
  const auto flushesDue = [&] {
    return photos ? _flush.By() == Flusher::Workers && _flush.AnyQueued() : _flush.Due();
  };
  const auto takeOne = [&] { return _stopping || (photos && !_queue.empty()) || flushesDue(); };
  if (photos)
    _jobQueued.wait(lock, takeOne);
  else
    _flush.AwaitDue(lock, takeOne);
  if (flushesDue()) {
    flushes = _flush.Take();
    return true;
  }
  if (!photos || _queue.empty()) return false;
  photo = std::move(_queue.front());
  _queue.pop_front();
  return true;
}

void ExportWorkerPool::Work() {
  Worker worker(_options.Output, false);
  for (;;) {
    ExportJob photo;
    FlushBatch flushes;
    if (!TakeJob(photo, flushes, true)) return;
    if (!flushes.Jobs.empty()) {
      FlushTogether(std::move(flushes));
      continue;
    }
    Process(photo, worker);
    worker.Trim();
  }
}

void ExportWorkerPool::FlushWork() {
  ExportJob none;
  for (FlushBatch flushes; TakeJob(none, flushes, false);)
    FlushTogether(std::exchange(flushes, {}));
}

// Nobody else to take them: the caller waits for the disk.
void ExportWorkerPool::FlushHere() {
  FlushBatch flushes;
  {
    std::lock_guard lock(_lock);
    flushes = _flush.Take();
  }
  if (!flushes.Jobs.empty()) FlushTogether(std::move(flushes));
}

// The files are closed once flushed, before they stop counting as waiting.
// A batch taken before the caller gave up on the disk asks it nothing more:
// its files and folders were handed back as unanswered (GiveUp).
void ExportWorkerPool::FlushTogether(FlushBatch flushes) {
  ExportResult result = ResultOf(ExportJob::Kind::Flush, 0, PhotoOutcome::Written);
  {
    const InCall counted(*this);
    const platform::DestinationDisk::OwnCall onDisk(*_options.Disk);
    if (!onDisk.Refused()) result = SideBySideFlush::Flush(flushes.Jobs);
    // Closing the files waits for the disk too.
    flushes.Jobs.clear();
  }
  FinishFlushes(flushes, std::move(result));
}

bool ExportWorkerPool::GaveUp() const {
  std::lock_guard lock(_lock);
  return _givenUp;
}

bool ExportWorkerPool::StillWanted() const {
  std::lock_guard lock(_lock);
  return !_cancelled;
}

// The one step of a photo that waits for the device, counted while it lasts (Settled).
void ExportWorkerPool::ReadRendition(ExportJob& job, QByteArray& bytes) {
  {
    std::lock_guard lock(_lock);
    ++_reading;
  }
  const auto done = qScopeGuard([this] {
    std::lock_guard lock(_lock);
    --_reading;
  });
  const InCall counted(*this);
  const platform::CallsInFlight::Scope onDevice(*_options.DeviceCalls);
  job.Source.ReadInto(bytes);
}

bool ExportWorkerPool::Reserve(ExportJob& job, std::int64_t cost) {
  if (cost <= job.Cost) return true;
  std::unique_lock lock(_lock);
  const auto fits = [&] {
    return _options.MemoryBudget <= 0 || _pendingCost - job.Cost + cost <= _options.MemoryBudget;
  };
  // The one photo beyond the budget never waits here, so the others get on once it is done.
  _budgetFreed.wait(lock, [&] { return _cancelled || fits() || !_overBudget; });
  if (_cancelled) return false;
  job.OverBudget = !fits();
  _overBudget = _overBudget || job.OverBudget;
  _pendingCost += cost - job.Cost;
  job.Cost = cost;
  return true;
}

// A worker whose file would be one too many waiting for the disk waits for
// room first, before the file is put in place: one that Stop finds waiting
// here has put nothing there. Where the workers or the caller flush, each
// does so before its next photo. False once the photos are not wanted.
bool ExportWorkerPool::WaitForFlushRoom() {
  std::unique_lock lock(_lock);
  if (_flush.By() != Flusher::OwnThread || _flush.Room()) return !_cancelled;
  if (_flush.Due()) _flush.TellDue();
  _flush.AwaitRoom(lock, [this] { return _cancelled || _flush.Room(); });
  return !_cancelled;
}

bool ExportWorkerPool::BeginCommit() {
  std::lock_guard lock(_lock);
  if (_cancelled) return false;
  ++_committing;
  return true;
}

// The result goes in before the job stops counting as committing, so a caller
// that sees Committing() false finds every committed photo among the results;
// the file written goes to the flusher in the same step, so that no flush the
// caller asks for once it has the result can come first. A commit that comes
// back after the caller gave up on the disk is told as stopped, and its file
// is handed back to be undone.
WrittenFile ExportWorkerPool::Finish(const ExportJob& job, ExportResult result, bool committing, bool tell,
                                     WrittenFile written) {
  std::optional<Flusher> flushedBy;
  WrittenFile undo;
  {
    std::unique_lock lock(_lock);
    if (committing && _givenUp && written.Descriptor() >= 0) {
      undo = std::move(written);
      result = Outcome(job, PhotoOutcome::Cancelled);
    }
    _results.push_back(std::move(result));
    --_pending;
    _pendingCost -= job.Cost;
    if (committing) --_committing;
    if (job.OverBudget) _overBudget = false;
    if (written.Descriptor() >= 0 && !_stopping && !_givenUp) {
      ExportJob flushJob;
      flushJob.JobKind = ExportJob::Kind::Flush;
      flushJob.FilesToFlush.push_back(std::move(written));
      flushedBy = QueueFlush(std::move(flushJob), true);
    }
  }
  _budgetFreed.notify_all();
  if (flushedBy) HandOverFlushes(*flushedBy);
  if (tell) _resultsReady.Raise();
  return undo;
}

// A flush that kept everything is taken with the next photo's result; the
// caller is woken for one that did not, and for the last one.
void ExportWorkerPool::FinishFlushes(const FlushBatch& batch, ExportResult result) {
  bool tell = false;
  {
    std::lock_guard lock(_lock);
    tell = !result.NotFlushed.empty() || !result.FoldersNotFlushed.empty();
    _results.push_back(std::move(result));
    _flush.Finished(batch);
    tell = tell || (_pending == 0 && _flush.Pending() == 0);
  }
  _flush.TellRoomMade();
  if (tell) _resultsReady.Raise();
}

// Whatever goes wrong ends as this photo's result: an exception must never
// leave a worker thread. What the photo held open (its source file, its new
// file) is closed before its result is told: a run out of descriptors that
// finds no photo under way has them all back.
void ExportWorkerPool::Process(ExportJob& job, Worker& worker) {
  const bool tell = !worker.IsCaller;
  ExportResult encoded;
  try {
    encoded = StillWanted() ? Encode(job, worker) : Outcome(job, PhotoOutcome::Cancelled);
  } catch (const RuntimeException& e) {
    encoded = Outcome(job, PhotoOutcome::Unreadable, e.Message);
  } catch (const std::exception& e) {
    encoded = Outcome(job, PhotoOutcome::Unreadable, QString::fromUtf8(e.what()));
  }
  {
    const InCall counted(*this);
    const platform::CallsInFlight::Scope onDevice(*_options.DeviceCalls);
    job.Source = {};
  }
  if (encoded.Outcome != PhotoOutcome::Written) {
    Finish(job, std::move(encoded), false, tell);
    return;
  }
  WriteFile(job, worker, tell);
}

// Written beside the album folders: a photo dropped never needs its own. A
// disk given up on is asked nothing: the photo is dropped as stopped.
void ExportWorkerPool::WriteFile(const ExportJob& job, Worker& worker, bool tell) {
  // An album the disk refused every name of takes no file more.
  if (const QString refused = job.Folders->WhyRefused(job.Album); !refused.isEmpty()) {
    Finish(job, Outcome(job, PhotoOutcome::NameRefused, refused), false, tell);
    return;
  }
  const FolderHandle& destination = job.Folders->Destination();
  const InCall counted(*this);
  std::optional<AtomicFile> file;
  ExportResult failed = Outcome(job, PhotoOutcome::Cancelled);
  {
    const platform::DestinationDisk::OwnCall onDisk(*_options.Disk);
    if (!onDisk.Refused()) {
      file.emplace(destination, job.FileName, destination.ItemOf(job.Album).Child(job.FileName));
      const auto stillWanted = [this] { return StillWanted(); };
      if (!file->Write(worker.Encoder.Data(), worker.Encoder.Size(), stillWanted))
        failed = DiskFailure(job, destination, file->Error(), file->ErrorString(),
                             static_cast<std::int64_t>(worker.Encoder.Size()));
      else if (WaitForFlushRoom())
        return CommitAndFinish(job, *file, tell);
    }
    // The unnamed file goes with its scope: closing it waits for the disk too.
    file.reset();
  }
  Finish(job, std::move(failed), false, tell);
}

// A commit counts among the calls that change what the disk holds until it
// is known for good: one that comes back after the caller gave up on the disk
// goes again before it stops counting, so that a program that waits for those
// (DestinationDisk::AwaitChanges) ends with the files it told.
void ExportWorkerPool::CommitAndFinish(const ExportJob& job, AtomicFile& file, bool tell) {
  const platform::DestinationDisk::OwnCall onDisk(*_options.Disk, true);
  if (onDisk.Refused() || !BeginCommit()) {
    Finish(job, Outcome(job, PhotoOutcome::Cancelled), false, tell);
    return;
  }
  WrittenFile written;
  ExportResult result = Commit(job, file, written);
  WrittenFile undo = Finish(job, std::move(result), true, tell, std::move(written));
  if (undo.Descriptor() < 0) return;
  const QString album = undo.Album();
  Undo(undo);
  // So does its album folder, where the file was all it held.
  job.Folders->RemoveEmptyAlbumFolder(album);
}

// Only the very file written: whatever stands under its name since stays.
void ExportWorkerPool::Undo(WrittenFile& written) {
  struct stat ours {};
  struct stat there {};
  const QByteArray name = QFile::encodeName(written.Name());
  if (::fstat(written.Descriptor(), &ours) == 0 &&
      ::fstatat(written.Folder().Descriptor(), name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      ours.st_dev == there.st_dev && ours.st_ino == there.st_ino)
    ::unlinkat(written.Folder().Descriptor(), name.constData(), 0);
  written = {};
}

// The album's folder is made by its first photo; the export folder and the
// album folder must still stand where they were made. The file goes in under
// the name of its folder on the disk; a photo whose file this run put there
// already lands on it. A name the disk does not take fails the photo alone.
ExportResult ExportWorkerPool::Commit(const ExportJob& job, AtomicFile& file, WrittenFile& written) const {
  ExportFolders& folders = *job.Folders;
  const ExportFolders::AlbumPlace album = folders.MakeAlbumFolder(job.Album);
  // The disk answered after the caller gave up on it: an album folder made
  // for this photo alone goes again, as the file would.
  if (album.Folder && GaveUp()) {
    folders.RemoveEmptyAlbumFolder(album.Name);
    return Outcome(job, PhotoOutcome::Cancelled);
  }
  if (!album.Folder) {
    const QString why = folders.WhyNoAlbumFolder(job.Album, album);
    if (album.AllRefused()) return Outcome(job, PhotoOutcome::NameRefused, why);
    return DiskFailure(job, folders.Destination(), album.Error, why);
  }
  const QString name = job.FileNameIn(album.Name);
  ExportResult result = Outcome(job, PhotoOutcome::Written);
  result.Folder = album.Name;
  result.FileName = name;
  if (!folders.Files().Claim(album.Name, name)) return result;
  const bool placed = file.CommitInto(album.Folder, name);
  folders.Files().Placed(album.Name, name, placed);
  if (placed) {
    written = file.TakeWritten(album.Folder, album.Name, job.Sequence);
    return result;
  }
  if (folders.RefusesName(file.Error(), &album))
    return Outcome(job, PhotoOutcome::NameRefused,
                   QStringLiteral("the disk does not take the name %1: %2")
                       .arg(album.Folder.ItemOf(name).NativePath(), platform::ErrorWords(file.Error())));
  return DiskFailure(job, folders.Destination(), file.Error(), file.ErrorString());
}

// Written here means the encoder holds the file's bytes; a failed read raises IOException.
ExportResult ExportWorkerPool::Encode(ExportJob& job, Worker& worker) {
  if (_options.Began) _options.Began(job.FileName);
  ReadRendition(job, worker.Bytes);
  // A full-resolution rendition runs to the end of its thumbnail file, which may hold much more.
  if (job.Facts.Format == GlobalEnums::PixelFormat::FullResolution)
    RenditionEncoder::ShedTrailingBytes(worker.Bytes);
  if (!Reserve(job, RenditionEncoder::WorkingBytes(job.Facts, worker.Bytes.size(), worker.Bytes)))
    return Outcome(job, PhotoOutcome::Cancelled);
  QString why;
  if (!worker.Encoder.Encode(job.Facts, worker.Bytes, &why))
    return Outcome(job, PhotoOutcome::Unreadable, why);
  return Outcome(job, PhotoOutcome::Written);
}
