#include "ExportWorkerPool.h"

#include "AtomicFile.h"

#include <cstring>
#include <sched.h>
#include <utility>

namespace {

// Buffers a worker keeps between photos; one beyond this (a very large
// original) is given back after its photo.
constexpr std::size_t kKeptBufferBytes = std::size_t{64} << 20;

} // namespace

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

bool ExportWorkerPool::Committing() const {
  std::lock_guard lock(_lock);
  return _committing > 0;
}

bool ExportWorkerPool::Idle() const {
  std::lock_guard lock(_lock);
  return _pending == 0;
}

void ExportWorkerPool::Work() {
  RenditionEncoder encoder(_options.Output);
  for (;;) {
    ExportJob job;
    {
      std::unique_lock lock(_lock);
      _work.wait(lock, [this] { return _stopping || !_queue.empty(); });
      if (_queue.empty()) return;
      job = std::move(_queue.front());
      _queue.pop_front();
    }
    Process(job, encoder);
    encoder.Trim(kKeptBufferBytes);
  }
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
  }
  _resultsReady.Raise();
}

void ExportWorkerPool::Process(ExportJob& job, RenditionEncoder& encoder) {
  const ExportResult cancelled{job.JobKind, job.Sequence, PhotoOutcome::Cancelled, {}};
  if (job.JobKind == ExportJob::Kind::SyncFolder) return Finish(job, SyncFolder(job), false);
  const auto stillWanted = [this] {
    std::lock_guard lock(_lock);
    return !_cancelled;
  };
  if (!stillWanted()) return Finish(job, cancelled, false);
  QString why;
  const bool encoded = encoder.Encode(job.Facts, job.Data, &why);
  job.Data = QByteArray(); // the rendition's bytes are not needed any more
  if (!encoded) return Finish(job, {job.JobKind, job.Sequence, PhotoOutcome::Unreadable, why}, false);
  AtomicFile file(job.Folder, job.FileName);
  if (!file.Write(encoder.Data(), encoder.Size(), stillWanted))
    return Finish(job, {job.JobKind, job.Sequence, AtomicFile::OutcomeOf(file.Error()), file.ErrorString()},
                  false);
  if (!BeginCommit()) return Finish(job, cancelled, false);
  const bool committed = file.Commit();
  Finish(job,
         {job.JobKind, job.Sequence, committed ? PhotoOutcome::Written : AtomicFile::OutcomeOf(file.Error()),
          committed ? QString() : file.ErrorString()},
         true);
}

ExportResult ExportWorkerPool::SyncFolder(const ExportJob& job) {
  int error = 0;
  if (AtomicFile::SyncFolder(job.Folder, error))
    return {job.JobKind, job.Sequence, PhotoOutcome::Written, {}};
  return {job.JobKind, job.Sequence, AtomicFile::OutcomeOf(error),
          QStringLiteral("could not flush %1 to the disk: %2")
              .arg(job.Folder, QString::fromLocal8Bit(std::strerror(error)))};
}
