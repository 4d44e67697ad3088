/*
 * Keeps the files and folders waiting for their flush, the ones under way, and the room that
 * unflushed files take. A worker checks Room, reserves with Reserve before it writes, and queues
 * the file with AddFile; AddFolders queues folders and makes the queue due at once. Flushing
 * threads call Take while Ready and report each flush with Ended, which frees that file's room and
 * feeds the rate. Each item gets a new Id that keys _underWay, so Unanswered and UnansweredOf can
 * hand back as timed out whatever is queued or under way.
 */
#include "FlushQueue.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {
// Files that make a batch due at once, at most.
constexpr std::size_t kFilesFlushedTogether = 16;
// How long what waits gathers for a batch before the caller, waiting,
// has it flushed all the same.
constexpr std::int64_t kGatherUs = 100000;
} // namespace

// A file alone always has room: a copy never stops for want of it.
bool FlushQueue::Room(std::int64_t bytes) const {
  // At the file cap, no file gets room, however small it is.
  if (_filesAwaiting >= _filesAtMost) return false;
  // Before the disk has answered any flush the budget is 0, so only a file that waits alone gets
  // room. With 1 MB waiting and a 3 MB budget, a 2.5 MB file is refused.
  return _bytesAwaiting == 0 || _bytesAwaiting + bytes <= _rate.Budget();
}

void FlushQueue::Reserve(std::int64_t bytes) {
  ++_filesAwaiting;
  _bytesAwaiting += bytes;
  _mostBytes = std::max(_mostBytes, _bytesAwaiting);
}

void FlushQueue::Unreserve(std::int64_t bytes) {
  --_filesAwaiting;
  _bytesAwaiting -= bytes;
}

void FlushQueue::AddFile(WrittenFile file, std::int64_t bytes, std::int64_t nowUs) {
  ++_filesQueued;
  // Ids start at 1 and only grow, so each item under way has its own key in _underWay.
  _queued.push_back({std::move(file), {}, bytes, ++_items, true, nowUs});
}

void FlushQueue::AddFolders(std::vector<FolderHandle> folders, std::int64_t nowUs) {
  // An empty list leaves _now as it was.
  _now = _now || !folders.empty();
  for (FolderHandle& folder : folders)
    _queued.push_back({{}, std::move(folder), 0, ++_items, false, nowUs});
}

bool FlushQueue::Stale(std::int64_t nowUs) const {
  return !_queued.empty() && nowUs - _queued.front().QueuedAtUs >= kGatherUs;
}

bool FlushQueue::Due() const {
  // The batch is half the cap, from 1 to 16 files: a cap of 1 gives 1, a cap of 10 gives 5, and a
  // cap of 40 gives 16.
  const std::size_t batch = std::clamp<std::size_t>(_filesAtMost / 2, 1, kFilesFlushedTogether);
  return !_queued.empty() && (_now || _roomWaiters > 0 || _filesQueued >= batch);
}

bool FlushQueue::Takeable() const {
  // Items are taken in queue order, so a folder at the front waits only for the files taken before
  // it.
  return !_queued.empty() && (_queued.front().OfFile || _filesUnderWay == 0);
}

bool FlushQueue::Hurry() {
  if (_queued.empty() || _now) return false;
  _now = true;
  return true;
}

FlushQueue::Item FlushQueue::Take(std::int64_t nowUs) {
  Item item = std::move(_queued.front());
  _queued.pop_front();
  // The queue is drained once due. When it empties, the next batch has to become due again.
  _now = !_queued.empty();
  // The item is recorded before it is handed out, so Unanswered can report it even if its flush
  // never returns.
  _underWay.emplace(item.Id, AnsweringOf(item));
  if (item.OfFile) {
    --_filesQueued;
    ++_filesUnderWay;
    _rate.Began(nowUs);
  }
  return item;
}

void FlushQueue::Ended(const Item& item, bool answered, std::int64_t nowUs) {
  _underWay.erase(item.Id);
  if (!item.OfFile) return;
  --_filesUnderWay;
  // The room is freed only here, not at Take, because the file's bytes wait for the disk until its
  // flush ends.
  Unreserve(item.Bytes);
  _rate.Ended(item.Bytes, answered, nowUs);
}

// Only the queued files give their room back. Files already under way keep theirs until Ended.
void FlushQueue::DropQueued() {
  for (const Item& item : _queued)
    if (item.OfFile) Unreserve(item.Bytes);
  _queued.clear();
  _filesQueued = 0;
  _now = false;
}

void FlushQueue::KeepFewer() {
  // A cap of 5 becomes 2, and a cap of 1 stays 1.
  _filesAtMost = std::max<std::size_t>(_filesAtMost / 2, 1);
}

FlushQueue::Answering FlushQueue::AnsweringOf(const Item& item) {
  if (!item.OfFile) return {std::nullopt, item.Folder.Item()};
  const WrittenFile& file = item.File;
  // The file is handed back with ETIMEDOUT, as one whose flush got no answer.
  return {UnflushedFile{file.Album(), file.Name(), file.Path(), file.Sequence(), ETIMEDOUT, 0, true},
          std::nullopt};
}

void FlushQueue::AddTo(ExportResult& flush, const Answering& answering) {
  if (answering.File) flush.NotFlushed.push_back(*answering.File);
  if (answering.Folder) flush.FoldersNotFlushed.push_back({*answering.Folder, ETIMEDOUT});
}

std::vector<ExportResult> FlushQueue::Unanswered() const {
  ExportResult flush = ResultOf(ExportJob::Kind::Flush, 0, PhotoOutcome::Written);
  for (const auto& [id, answering] : _underWay)
    AddTo(flush, answering);
  for (const Item& item : _queued)
    AddTo(flush, AnsweringOf(item));
  // When there is nothing to hand back, the caller gets an empty vector and no result at all.
  if (flush.NotFlushed.empty() && flush.FoldersNotFlushed.empty()) return {};
  return {std::move(flush)};
}

ExportResult FlushQueue::UnansweredOf(const Item& item) const {
  ExportResult flush = ResultOf(ExportJob::Kind::Flush, 0, PhotoOutcome::Written);
  // An item that has already ended is gone from _underWay, so its result lists nothing.
  if (const auto found = _underWay.find(item.Id); found != _underWay.end()) AddTo(flush, found->second);
  return flush;
}
