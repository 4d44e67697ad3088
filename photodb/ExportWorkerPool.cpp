#include "ExportWorkerPool.h"

#include "AtomicFile.h"

#include <Exceptions.h>
#include <cstring>
#include <sched.h>
#include <utility>

namespace {

// Buffers a worker keeps between photos; one beyond this (a very large
// original) is given back after its photo.
constexpr std::size_t kKeptBufferBytes = std::size_t{64} << 20;

ExportResult Outcome(const ExportJob& job, PhotoOutcome outcome, QString why = {}) {
  return {job.JobKind, job.Sequence, outcome, std::move(why)};
}

} // namespace

// What a worker keeps from photo to photo.
struct ExportWorkerPool::Worker {
  explicit Worker(RenditionEncoder::Output output) : Encoder(output) {}
  RenditionEncoder Encoder;
  QByteArray Bytes; // the rendition being encoded

  void Trim() {
    Encoder.Trim(kKeptBufferBytes);
    if (static_cast<std::size_t>(Bytes.capacity()) > kKeptBufferBytes) Bytes = QByteArray();
  }
};

ExportWorkerPool::ExportWorkerPool(Options options) : _options(options) {
  const int workers = std::max(_options.Workers, 1);
  _workers.reserve(static_cast<std::size_t>(workers));
  for (int i = 0; i < workers; ++i)
    _workers.emplace_back([this] { Work(); });
}

ExportWorkerPool::~ExportWorkerPool() {
  {
    std::lock_guard lock(_lock);
    _stopping = true;
    _cancelled = true;
    _pending -= static_cast<int>(_queue.size());
    _queue.clear();
  }
  _work.notify_all();
  _budgetFreed.notify_all();
  for (std::thread& worker : _workers)
    worker.join();
}

int ExportWorkerPool::Cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

bool ExportWorkerPool::HasRoomFor(std::int64_t cost) const {
  std::lock_guard lock(_lock);
  if (_pending == 0) return true;
  return _pending < std::max(_options.QueueLength, 1) &&
         (_options.MemoryBudget <= 0 || _pendingCost + cost <= _options.MemoryBudget);
}

void ExportWorkerPool::Submit(ExportJob job) {
  {
    std::lock_guard lock(_lock);
    ++_pending;
    _pendingCost += job.Cost;
    _queue.push_back(std::move(job));
  }
  _work.notify_one();
}

std::vector<ExportResult> ExportWorkerPool::TakeResults() {
  std::lock_guard lock(_lock);
  return std::exchange(_results, {});
}

void ExportWorkerPool::WaitForResults(int timeoutMs) {
  {
    std::lock_guard lock(_lock);
    if (!_results.empty()) return;
  }
  _resultsReady.Wait(timeoutMs);
}

void ExportWorkerPool::Cancel() {
  {
    std::lock_guard lock(_lock);
    _cancelled = true;
    // Folder flushes stay: they keep what was written.
    for (auto it = _queue.begin(); it != _queue.end();) {
      if (it->JobKind == ExportJob::Kind::Photo) {
        --_pending;
        _pendingCost -= it->Cost;
        it = _queue.erase(it);
      } else {
        ++it;
      }
    }
  }
  _budgetFreed.notify_all();
}

bool ExportWorkerPool::Committing() const {
  std::lock_guard lock(_lock);
  return _committing > 0;
}

bool ExportWorkerPool::Idle() const {
  std::lock_guard lock(_lock);
  return _pending == 0;
}

void ExportWorkerPool::Work() {
  Worker worker(_options.Output);
  for (;;) {
    ExportJob job;
    {
      std::unique_lock lock(_lock);
      _work.wait(lock, [this] { return _stopping || !_queue.empty(); });
      if (_queue.empty()) return;
      job = std::move(_queue.front());
      _queue.pop_front();
    }
    Process(job, worker);
    worker.Trim();
  }
}

bool ExportWorkerPool::StillWanted() const {
  std::lock_guard lock(_lock);
  return !_cancelled;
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

bool ExportWorkerPool::BeginCommit() {
  std::lock_guard lock(_lock);
  if (_cancelled) return false;
  ++_committing;
  return true;
}

// The result goes in before the job stops counting as committing, so a caller
// that sees Committing() false finds every committed photo among the results.
void ExportWorkerPool::Finish(const ExportJob& job, ExportResult result, bool committing) {
  {
    std::lock_guard lock(_lock);
    _results.push_back(std::move(result));
    --_pending;
    _pendingCost -= job.Cost;
    if (committing) --_committing;
    if (job.OverBudget) _overBudget = false;
  }
  _budgetFreed.notify_all();
  _resultsReady.Raise();
}

// Whatever goes wrong ends as this photo's result: an exception must never
// leave a worker thread.
void ExportWorkerPool::Process(ExportJob& job, Worker& worker) {
  if (job.JobKind == ExportJob::Kind::SyncFolder) return Finish(job, SyncFolder(job), false);
  ExportResult encoded;
  try {
    encoded = StillWanted() ? Encode(job, worker) : Outcome(job, PhotoOutcome::Cancelled);
  } catch (const RuntimeException& e) {
    encoded = Outcome(job, PhotoOutcome::Unreadable, e.Message);
  } catch (const std::exception& e) {
    encoded = Outcome(job, PhotoOutcome::Unreadable, QString::fromUtf8(e.what()));
  }
  if (encoded.Outcome != PhotoOutcome::Written) return Finish(job, std::move(encoded), false);
  AtomicFile file(job.Folder, job.FileName);
  const auto stillWanted = [this] { return StillWanted(); };
  if (!file.Write(worker.Encoder.Data(), worker.Encoder.Size(), stillWanted))
    return Finish(job, Outcome(job, AtomicFile::OutcomeOf(file.Error()), file.ErrorString()), false);
  if (!BeginCommit()) return Finish(job, Outcome(job, PhotoOutcome::Cancelled), false);
  const bool committed = file.Commit();
  Finish(job,
         committed ? Outcome(job, PhotoOutcome::Written)
                   : Outcome(job, AtomicFile::OutcomeOf(file.Error()), file.ErrorString()),
         true);
}

// Written here means the encoder holds the file's bytes; a failed read raises IOException.
ExportResult ExportWorkerPool::Encode(ExportJob& job, Worker& worker) {
  job.Source.ReadInto(worker.Bytes);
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

ExportResult ExportWorkerPool::SyncFolder(const ExportJob& job) {
  int error = 0;
  if (AtomicFile::SyncFolder(job.Folder, error)) return Outcome(job, PhotoOutcome::Written);
  return Outcome(job, AtomicFile::OutcomeOf(error),
                 QStringLiteral("could not flush %1 to the disk: %2")
                     .arg(job.Folder, QString::fromLocal8Bit(std::strerror(error))));
}
