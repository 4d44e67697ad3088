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
// Files that wake the flusher at once, at most.
constexpr std::size_t kFilesFlushedTogether = 16;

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
// wait for it, and a call that lasts tells that the disk does not answer.
class ExportWorkerPool::DiskCallScope {
public:
  explicit DiskCallScope(ExportWorkerPool& pool) : _pool(pool) {
    {
      std::lock_guard lock(_pool._lock);
      if (_pool._threads.InDiskCall++ == 0) _pool._threads.LastAnswerMs = platform::Milliseconds();
    }
    // Close waits no longer for a thread that the disk may keep.
    _pool._threadEndedOrOnDisk.notify_all();
  }
  ~DiskCallScope() {
    {
      std::lock_guard lock(_pool._lock);
      --_pool._threads.InDiskCall;
      _pool._threads.LastAnswerMs = platform::Milliseconds();
    }
    _pool._threadEndedOrOnDisk.notify_all();
  }
  DiskCallScope(const DiskCallScope&) = delete;
  DiskCallScope& operator=(const DiskCallScope&) = delete;

private:
  ExportWorkerPool& _pool;
};

ExportWorkerPool::ExportWorkerPool(Options options) : _options(std::move(options)) {
  _flush.FilesAwaitingAtMost = FilesAwaitingFlushAtMost(_options.Workers);
}

ExportWorkerPool::Handle ExportWorkerPool::Start(Options options) {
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
  _threadEndedOrOnDisk.notify_all();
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
  _flush.Pending -= static_cast<int>(_flush.Queued.size());
  _flush.Queued.clear();
  lock.unlock();
  _jobQueued.notify_all();
  _flushDue.notify_all();
  _flushRoomMade.notify_all();
  _budgetFreed.notify_all();
  lock.lock();
  _threadEndedOrOnDisk.wait(lock, [this] { return _threads.Live <= _threads.InDiskCall; });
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
    if (!_results.empty() || (_pending == 0 && _flush.Pending == 0)) return;
  }
  FlushWaitingNow();
  _resultsReady.Wait(timeoutMs);
}

// With the lock held. Who is to be handed the flushes now: nobody while the
// flusher's thread waits for a batch, or where the worker that queued them
// takes them itself before its next photo (`byWorker`).
std::optional<ExportWorkerPool::Flusher> ExportWorkerPool::QueueFlush(ExportJob job, bool byWorker) {
  ++_flush.Pending;
  _flush.FilesAwaiting += job.FilesToFlush.size();
  _flush.FilesQueued += job.FilesToFlush.size();
  _flush.Now = _flush.Now || !job.FoldersToFlush.empty();
  _flush.Queued.push_back(std::move(job));
  if (_flush.By == Flusher::NotYet) _flush.By = StartFlusher();
  if (_flush.By == Flusher::OwnThread && !FlusherDue()) return std::nullopt;
  if (_flush.By == Flusher::Workers && byWorker) return std::nullopt;
  return _flush.By;
}

// With the lock held: the flusher's thread takes what waits.
bool ExportWorkerPool::FlusherDue() const {
  const std::size_t batch = std::clamp<std::size_t>(_flush.FilesAwaitingAtMost / 2, 1, kFilesFlushedTogether);
  return !_flush.Queued.empty() && (_flush.Now || _flush.FilesQueued >= batch);
}

void ExportWorkerPool::FlushWaitingNow() {
  Flusher flushedBy = Flusher::NotYet;
  {
    std::lock_guard lock(_lock);
    // Already handed over: the flusher is woken once.
    if (_flush.Queued.empty() || (_flush.Now && _flush.By == Flusher::OwnThread)) return;
    _flush.Now = true;
    flushedBy = _flush.By;
  }
  HandOverFlushes(flushedBy);
}

int ExportWorkerPool::PhotosUnderWay() const {
  std::lock_guard lock(_lock);
  return _pending;
}

int ExportWorkerPool::FlushesUnderWay() const {
  std::lock_guard lock(_lock);
  return _flush.Pending;
}

// Fewer files waiting make a smaller batch due.
void ExportWorkerPool::KeepFewerFilesAwaitingFlush() {
  std::lock_guard lock(_lock);
  _flush.FilesAwaitingAtMost = std::max<std::size_t>(_flush.FilesAwaitingAtMost / 2, 1);
  if (FlusherDue()) _flushDue.notify_one();
}

// Without the lock.
void ExportWorkerPool::HandOverFlushes(Flusher flushedBy) {
  if (flushedBy == Flusher::OwnThread) return _flushDue.notify_one();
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

// What `job` flushes, as handed back unanswered.
void ExportWorkerPool::AddUnderWay(const ExportJob& job, Answering& answering) {
  for (const WrittenFile& file : job.FilesToFlush)
    answering.Files.push_back({file.Album(), file.Name(), file.Path(), file.Sequence(), ETIMEDOUT, 0, true});
  for (const FolderHandle& folder : job.FoldersToFlush)
    answering.Folders.push_back(folder.Item());
}

std::vector<ExportResult> ExportWorkerPool::GiveUp() {
  std::lock_guard lock(_lock);
  _givenUp = true;
  std::vector<ExportResult> results = std::exchange(_results, {});
  ExportResult flush = ResultOf(ExportJob::Kind::Flush, 0, PhotoOutcome::Written);
  const auto add = [&](const Answering& answering) {
    flush.NotFlushed.insert(flush.NotFlushed.end(), answering.Files.begin(), answering.Files.end());
    for (const FolderItem& folder : answering.Folders)
      flush.FoldersNotFlushed.push_back({folder, ETIMEDOUT});
  };
  for (const auto& [batch, answering] : _flush.UnderWay)
    add(answering);
  Answering queued;
  for (const ExportJob& job : _flush.Queued)
    AddUnderWay(job, queued);
  add(queued);
  if (!flush.NotFlushed.empty() || !flush.FoldersNotFlushed.empty()) results.push_back(std::move(flush));
  return results;
}

bool ExportWorkerPool::NotAnsweringFor(std::int64_t ms) const {
  std::lock_guard lock(_lock);
  return _threads.InDiskCall > 0 && platform::Milliseconds() - _threads.LastAnswerMs >= ms;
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
    if (_pending == leftToEnd && _flush.Pending == 0) return true;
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

// With the lock held: every flush waiting, to be flushed together.
ExportWorkerPool::FlushBatch ExportWorkerPool::TakeFlushes() {
  FlushBatch batch;
  _flush.FilesQueued = 0;
  _flush.Now = false;
  for (ExportJob& job : _flush.Queued) {
    batch.Files += job.FilesToFlush.size();
    batch.Jobs.push_back(std::move(job));
  }
  _flush.Queued.clear();
  batch.Id = ++_flush.Batches;
  Answering& underWay = _flush.UnderWay[batch.Id];
  for (const ExportJob& job : batch.Jobs)
    AddUnderWay(job, underWay);
  return batch;
}

// The next photo of a worker (`photos`), or the flushes waiting; false once
// the pool stops. A worker takes the flushes too while no thread of their own
// does, before its next photo, so that the files waiting for a flush stay few.
bool ExportWorkerPool::TakeJob(ExportJob& photo, FlushBatch& flushes, bool photos) {
  std::unique_lock lock(_lock);
  const auto flushesDue = [&] {
    return photos ? _flush.By == Flusher::Workers && !_flush.Queued.empty() : FlusherDue();
  };
  (photos ? _jobQueued : _flushDue).wait(lock, [&] {
    return _stopping || (photos && !_queue.empty()) || flushesDue();
  });
  if (flushesDue()) {
    flushes = TakeFlushes();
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
    flushes = TakeFlushes();
  }
  if (!flushes.Jobs.empty()) FlushTogether(std::move(flushes));
}

// The files are closed once flushed, before they stop counting as waiting.
void ExportWorkerPool::FlushTogether(FlushBatch flushes) {
  const std::size_t jobs = flushes.Jobs.size();
  ExportResult result;
  {
    const DiskCallScope onDisk(*this);
    result = SideBySideFlush::Flush(flushes.Jobs);
    // Closing the files waits for the disk too.
    flushes.Jobs.clear();
  }
  {
    std::lock_guard lock(_lock);
    _flush.UnderWay.erase(flushes.Id);
  }
  FinishFlushes(jobs, flushes.Files, std::move(result));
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
  const DiskCallScope onDevice(*this);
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
  if (_flush.By != Flusher::OwnThread || _flush.FilesAwaiting < _flush.FilesAwaitingAtMost)
    return !_cancelled;
  if (FlusherDue()) _flushDue.notify_one();
  _flushRoomMade.wait(lock,
                      [this] { return _cancelled || _flush.FilesAwaiting < _flush.FilesAwaitingAtMost; });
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
// back after the caller gave up on it is undone.
void ExportWorkerPool::Finish(const ExportJob& job, ExportResult result, bool committing, bool tell,
                              WrittenFile written) {
  std::optional<Flusher> flushedBy;
  {
    std::unique_lock lock(_lock);
    if (committing && _givenUp && written.Descriptor() >= 0) {
      // The caller told this photo as stopped: the file it put in place goes again.
      ::unlinkat(written.Folder().Descriptor(), QFile::encodeName(written.Name()).constData(), 0);
      written = {};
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
}

// A flush that kept everything is taken with the next photo's result; the
// caller is woken for one that did not, and for the last one.
void ExportWorkerPool::FinishFlushes(std::size_t jobs, std::size_t files, ExportResult result) {
  bool tell = false;
  {
    std::lock_guard lock(_lock);
    tell = !result.NotFlushed.empty() || !result.FoldersNotFlushed.empty();
    _results.push_back(std::move(result));
    _flush.Pending -= static_cast<int>(jobs);
    _flush.FilesAwaiting -= files;
    tell = tell || (_pending == 0 && _flush.Pending == 0);
  }
  _flushRoomMade.notify_all();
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
    const DiskCallScope onDevice(*this);
    job.Source = {};
  }
  if (encoded.Outcome != PhotoOutcome::Written) return Finish(job, std::move(encoded), false, tell);
  WrittenFile written;
  bool committing = false;
  ExportResult result;
  {
    const DiskCallScope onDisk(*this);
    result = WriteFile(job, worker, written, committing);
  }
  Finish(job, std::move(result), committing, tell, std::move(written));
}

// Written beside the album folders: a photo dropped never needs its own.
ExportResult ExportWorkerPool::WriteFile(const ExportJob& job, Worker& worker, WrittenFile& written,
                                         bool& committing) {
  const FolderHandle& destination = job.Folders->Destination();
  AtomicFile file(destination, job.FileName, destination.ItemOf(job.Album).Child(job.FileName));
  const auto stillWanted = [this] { return StillWanted(); };
  if (!file.Write(worker.Encoder.Data(), worker.Encoder.Size(), stillWanted))
    return DiskFailure(job, destination, file.Error(), file.ErrorString(),
                       static_cast<std::int64_t>(worker.Encoder.Size()));
  if (!WaitForFlushRoom() || !BeginCommit()) return Outcome(job, PhotoOutcome::Cancelled);
  committing = true;
  return Commit(job, file, written);
}

// The album's folder is made by its first photo; the export folder and the
// album folder must still stand where they were made. The file goes in under
// the name of its folder on the disk; a photo whose file this run put there
// already lands on it. A name the disk does not take fails the photo alone.
ExportResult ExportWorkerPool::Commit(const ExportJob& job, AtomicFile& file, WrittenFile& written) {
  ExportFolders& folders = *job.Folders;
  const ExportFolders::AlbumPlace album = folders.MakeAlbumFolder(job.Album);
  if (!album.Folder) {
    const QString why = folders.WhyNoAlbumFolder(job.Album, album);
    if (album.NameRefused) return Outcome(job, PhotoOutcome::WriteFailed, why);
    return DiskFailure(job, folders.Destination(), album.Error, why);
  }
  const QString name = job.FileNameIn(album.Name);
  ExportResult result = Outcome(job, PhotoOutcome::Written);
  result.Folder = album.Name;
  result.FileName = name;
  result.NameRefused = album.NameRefused;
  result.NameChanged = album.NameChanged;
  if (!folders.Files().Claim(album.Name, name)) return result;
  const bool placed = file.CommitInto(album.Folder, name);
  folders.Files().Placed(album.Name, name, placed);
  if (placed) {
    written = file.TakeWritten(album.Folder, album.Name, job.Sequence);
    return result;
  }
  if (folders.RefusesName(file.Error(), &album))
    return Outcome(job, PhotoOutcome::WriteFailed,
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
