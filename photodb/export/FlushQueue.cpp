#include "FlushQueue.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {
// Files that make a batch due at once, at most.
constexpr std::size_t kFilesFlushedTogether = 16;
} // namespace

void FlushQueue::Add(ExportJob job) {
  ++_pending;
  _filesAwaiting += job.FilesToFlush.size();
  _filesQueued += job.FilesToFlush.size();
  _now = _now || !job.FoldersToFlush.empty();
  _queued.push_back(std::move(job));
}

bool FlushQueue::Due() const {
  const std::size_t batch = std::clamp<std::size_t>(_filesAtMost / 2, 1, kFilesFlushedTogether);
  return !_queued.empty() && (_now || _filesQueued >= batch);
}

// Already handed to the flusher's thread: it is woken once.
bool FlushQueue::Hurry() {
  if (_queued.empty() || (_now && _by == Flusher::OwnThread)) return false;
  _now = true;
  return true;
}

FlushQueue::Batch FlushQueue::Take() {
  Batch batch;
  _filesQueued = 0;
  _now = false;
  for (ExportJob& job : _queued) {
    batch.Files += job.FilesToFlush.size();
    batch.Jobs.push_back(std::move(job));
  }
  _queued.clear();
  batch.Count = batch.Jobs.size();
  batch.Id = ++_batches;
  Answering& underWay = _underWay[batch.Id];
  for (const ExportJob& job : batch.Jobs)
    AddUnderWay(job, underWay);
  return batch;
}

void FlushQueue::Finished(const Batch& batch) {
  _underWay.erase(batch.Id);
  _pending -= static_cast<int>(batch.Count);
  _filesAwaiting -= batch.Files;
}

void FlushQueue::DropQueued() {
  _pending -= static_cast<int>(_queued.size());
  _queued.clear();
}

void FlushQueue::KeepFewer() {
  _filesAtMost = std::max<std::size_t>(_filesAtMost / 2, 1);
}

void FlushQueue::AddUnderWay(const ExportJob& job, Answering& answering) {
  for (const WrittenFile& file : job.FilesToFlush)
    answering.Files.push_back({file.Album(), file.Name(), file.Path(), file.Sequence(), ETIMEDOUT, 0, true});
  for (const FolderHandle& folder : job.FoldersToFlush)
    answering.Folders.push_back(folder.Item());
}

std::vector<ExportResult> FlushQueue::Unanswered() const {
  ExportResult flush = ResultOf(ExportJob::Kind::Flush, 0, PhotoOutcome::Written);
  const auto add = [&](const Answering& answering) {
    flush.NotFlushed.insert(flush.NotFlushed.end(), answering.Files.begin(), answering.Files.end());
    for (const FolderItem& folder : answering.Folders)
      flush.FoldersNotFlushed.push_back({folder, ETIMEDOUT});
  };
  for (const auto& [batch, answering] : _underWay)
    add(answering);
  Answering queued;
  for (const ExportJob& job : _queued)
    AddUnderWay(job, queued);
  add(queued);
  if (flush.NotFlushed.empty() && flush.FoldersNotFlushed.empty()) return {};
  return {std::move(flush)};
}
