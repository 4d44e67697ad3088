#include "ExportWorkerPool.h"

#include <Exceptions.h>
#include <QScopeGuard>
#include <ThreadStart.h>
#include <sys/resource.h>
#include <thread>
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

} // namespace

void ExportWorkerPool::Worker::Trim() {
  Encoder.Trim(kKeptBufferBytes);
  if (static_cast<std::size_t>(Bytes.capacity()) > kKeptBufferBytes) Bytes = QByteArray();
}

void ExportWorkerPool::InCall::Count(int by) {
  {
    std::lock_guard lock(_pool._lock);
    _pool._threads.InCall += by;
  }
  _pool._threadEndedOrInCall.notify_all();
}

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
  StartWorkers();
  if (_threads.Workers == 0 && _options.CallerMayWork && DiskHasAThreadOfItsOwn())
    _caller = std::make_shared<Worker>(_options.Output);
  if (CanWork()) StartFlusher();
}

// The disk's calls are made on a thread the caller may leave: the disk's own,
// which runs while the copy uses the disk, or the spare thread, kept for good.
// Where the system starts neither, the disk makes them on the calling thread.
bool ExportWorkerPool::DiskHasAThreadOfItsOwn() const {
  const auto madeOn = _options.Disk->Call([] { return std::this_thread::get_id(); });
  return madeOn && *madeOn != std::this_thread::get_id();
}

// `work` on a thread of its own that holds the pool until it ends; false
// when the system would not start it.
bool ExportWorkerPool::StartThread(const char* kind, void (ExportWorkerPool::*work)()) {
  const std::shared_ptr<ExportWorkerPool> self = _self.lock();
  if (!self) return false;
  {
    std::lock_guard lock(_lock);
    ++_threads.Live;
  }
  if (platform::StartDetachedThread(kind, [self, work] {
        ((*self).*work)();
        self->ThreadEnded();
      }))
    return true;
  std::lock_guard lock(_lock);
  --_threads.Live;
  return false;
}

// As many as the system starts, up to the number asked for.
void ExportWorkerPool::StartWorkers() {
  const int asked = std::max(_options.Workers, 1);
  while (_threads.Workers < asked && StartThread(kWorkerThread, &ExportWorkerPool::Work))
    ++_threads.Workers;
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
      _flush.AddFolders(std::move(job.FoldersToFlush), FlushRate::NowUs());
      flushedBy = HandOverIfReady(false);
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
  ProcessOnCaller(std::move(job));
}

std::vector<ExportResult> ExportWorkerPool::TakeResults() {
  std::lock_guard lock(_lock);
  return std::exchange(_results, {});
}

// The caller's thread has nothing to do meanwhile: what waits for its flush
// is due once no photo under way will add to it, or it has gathered a while.
void ExportWorkerPool::WaitForResults(int timeoutMs) {
  bool hurry = false;
  {
    std::lock_guard lock(_lock);
    // With nothing under way no result can come.
    if (!_results.empty() || (_pending == 0 && _flush.Pending() == 0)) return;
    hurry = _pending == 0 || _flush.Stale(FlushRate::NowUs());
  }
  if (hurry) FlushWaitingNow();
  _resultsReady.Wait(timeoutMs);
}

int ExportWorkerPool::PhotosUnderWay() const {
  std::lock_guard lock(_lock);
  return _pending;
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
  _flush.TellRoomMade();
  return dropped;
}

bool ExportWorkerPool::Committing() const {
  std::lock_guard lock(_lock);
  return _committing > 0;
}

std::vector<ExportResult> ExportWorkerPool::GiveUp() {
  std::lock_guard lock(_lock);
  _handedBack = true;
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

// The next photo of a worker, or, where the workers flush, true with
// `flushFirst` once flushes are ready: a worker takes those before its next
// photo. False once the pool stops. The caller is woken as the last photo it
// handed out is taken: it has a photo's time to hand out more.
bool ExportWorkerPool::TakeJob(ExportJob& photo, bool& flushFirst) {
  std::unique_lock lock(_lock);
  const auto flushesReady = [this] { return _flush.By() == Flusher::Workers && _flush.Ready(); };
  _jobQueued.wait(lock, [&] { return _stopping || !_queue.empty() || flushesReady(); });
  if (_stopping) return false;
  flushFirst = flushesReady();
  if (flushFirst) return true;
  photo = std::move(_queue.front());
  _queue.pop_front();
  const bool tell = _queue.empty();
  lock.unlock();
  if (tell) _resultsReady.Raise();
  return true;
}

void ExportWorkerPool::Work() {
  Worker worker(_options.Output);
  for (;;) {
    ExportJob photo;
    bool flushFirst = false;
    if (!TakeJob(photo, flushFirst)) return;
    if (flushFirst) {
      FlushReadyHere();
      continue;
    }
    Process(photo, worker);
    worker.Trim();
  }
}

// Room for its file is waited for before a byte of it is written.
void ExportWorkerPool::Process(ExportJob& job, Worker& worker) {
  ExportResult encoded = Encoded(job, worker);
  const auto bytes = static_cast<std::int64_t>(worker.Encoder.Size());
  if (encoded.Outcome == PhotoOutcome::Written && !WaitForRoom(bytes))
    encoded = Outcome(job, PhotoOutcome::Cancelled);
  if (encoded.Outcome != PhotoOutcome::Written) return void(Finish(job, std::move(encoded), true, {}));
  WriteFile(job, worker, true, bytes);
}

// Without a worker thread: the photo is encoded here, and room waited for;
// its steps on the disk are made on the disk's thread, and so are the
// flushes ready then, each a call of its own. A step the disk keeps keeps
// the worker's buffers too: the caller goes on with new ones.
void ExportWorkerPool::ProcessOnCaller(ExportJob job) {
  const std::shared_ptr<Worker> worker = _caller;
  ExportResult encoded = Encoded(job, *worker);
  const auto bytes = static_cast<std::int64_t>(worker->Encoder.Size());
  if (encoded.Outcome == PhotoOutcome::Written && !CallerWaitsForRoom(bytes))
    encoded = Outcome(job, PhotoOutcome::Cancelled);
  if (encoded.Outcome != PhotoOutcome::Written) return void(Finish(job, std::move(encoded), false, {}));
  const auto photo = std::make_shared<ExportJob>(std::move(job));
  const bool answered = _options.Disk
                            ->Call([self = _self.lock(), photo, worker, bytes] {
                              self->WriteFile(*photo, *worker, false, bytes);
                              return true;
                            })
                            .has_value();
  if (!answered) _caller = std::make_shared<Worker>(_options.Output);
  _caller->Trim();
  if (answered && FlushedBy() == Flusher::Caller) FlushThroughTheDisk();
}

// Whatever goes wrong ends as this photo's result: an exception must never
// leave a worker thread. What the photo read from (its source file) is
// closed before its result is told: a run out of descriptors that finds no
// photo under way has them all back.
ExportResult ExportWorkerPool::Encoded(ExportJob& job, Worker& worker) {
  ExportResult encoded;
  try {
    encoded = StillWanted() ? Encode(job, worker) : Outcome(job, PhotoOutcome::Cancelled);
  } catch (const RuntimeException& e) {
    encoded = Outcome(job, PhotoOutcome::Unreadable, e.Message);
  } catch (const std::exception& e) {
    encoded = Outcome(job, PhotoOutcome::Unreadable, QString::fromUtf8(e.what()));
  }
  const InCall counted(*this);
  const platform::CallsInFlight::Scope onDevice(*_options.DeviceCalls);
  job.Source = {};
  return encoded;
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
