// The export worker pool's flushes: the room a photo's file waits for, the
// threads that flush side by side, and each file's and folder's flush as a
// call of its own with a result of its own.
#include "ExportWorkerPool.h"

#include <iterator>
#include <utility>

namespace {
// How often a caller that waits for room looks at the disk's patience.
constexpr int kLookMs = 20;
} // namespace

// The first thread that flushes, with the pool; where the system starts
// none, the workers flush, or the caller.
void ExportWorkerPool::StartFlusher() {
  {
    std::lock_guard lock(_lock);
    _flushers.Starting();
  }
  const bool started = StartThread(kFlushThread, &ExportWorkerPool::FlushWork);
  std::lock_guard lock(_lock);
  _flushers.Started(started);
  _flush.DecideBy(started ? Flusher::OwnThread : _threads.Workers > 0 ? Flusher::Workers : Flusher::Caller);
}

// Without the lock, once it was counted as Starting: those that run flush
// all the same where it does not start.
void ExportWorkerPool::StartFlushHelper() {
  const bool started = StartThread(kFlushHelperThread, &ExportWorkerPool::FlushWork);
  std::lock_guard lock(_lock);
  _flushers.Started(started);
}

ExportWorkerPool::Flusher ExportWorkerPool::FlushedBy() const {
  std::lock_guard lock(_lock);
  return _flush.By();
}

int ExportWorkerPool::FlushesUnderWay() const {
  std::lock_guard lock(_lock);
  return _flush.Pending();
}

std::int64_t ExportWorkerPool::MostUnflushedBytes() const {
  std::lock_guard lock(_lock);
  return _flush.MostUnflushedBytes();
}

// Room for a file of `bytes` waiting for its flush (FlushQueue::Room), taken
// before a byte of it is written: one that Stop finds waiting here has put
// nothing on the disk. While one waits, what waits for its flush is due;
// where the workers flush, a worker flushes all that waits itself. False
// once the photos are not wanted.
bool ExportWorkerPool::WaitForRoom(std::int64_t bytes) {
  std::unique_lock lock(_lock);
  const auto flushHere = [this] { return _flush.By() == Flusher::Workers && _flush.Ready(); };
  for (;;) {
    if (_cancelled) return false;
    if (_flush.Room(bytes)) {
      _flush.Reserve(bytes);
      return true;
    }
    if (_flush.By() == Flusher::Workers) _flush.Hurry();
    if (flushHere()) {
      lock.unlock();
      FlushReadyHere();
      lock.lock();
      continue;
    }
    _flush.WaitingForRoom(1);
    if (_flush.Ready()) _flush.TellReady();
    _flush.AwaitRoom(lock, [&] { return _cancelled || _flush.Room(bytes) || flushHere(); });
    _flush.WaitingForRoom(-1);
  }
}

// The same for the caller, which may not wait for the disk without an end:
// where it flushes, it flushes all that waits through the disk's thread;
// else it looks at the disk's patience while the threads that flush make room.
bool ExportWorkerPool::CallerWaitsForRoom(std::int64_t bytes) {
  for (;;) {
    bool flushHere = false;
    {
      std::unique_lock lock(_lock);
      if (_cancelled) return false;
      if (_flush.Room(bytes)) {
        _flush.Reserve(bytes);
        return true;
      }
      if (_flush.By() == Flusher::Caller) _flush.Hurry();
      flushHere = _flush.By() == Flusher::Caller && _flush.Ready();
      if (!flushHere) {
        _flush.WaitingForRoom(1);
        if (_flush.Ready()) _flush.TellReady();
        _flush.AwaitRoomFor(lock, kLookMs, [&] { return _cancelled || _flush.Room(bytes); });
        _flush.WaitingForRoom(-1);
      }
    }
    if (flushHere && FlushOneThroughTheDisk()) continue;
    if (!_options.Disk->Answers()) return false;
  }
}

// With the lock held: the file, which holds the room reserved for it.
std::optional<ExportWorkerPool::Flusher> ExportWorkerPool::QueueFile(WrittenFile file, std::int64_t bytes) {
  _flush.AddFile(std::move(file), bytes, FlushRate::NowUs());
  return HandOverIfReady(true);
}

// With the lock held. Who is to be handed the flushes now: nobody before
// they are ready, nor where the worker or the caller's step that queued
// them (`byWorker`) takes them itself before its next photo.
std::optional<ExportWorkerPool::Flusher> ExportWorkerPool::HandOverIfReady(bool byWorker) const {
  const Flusher by = _flush.By();
  if (!_flush.Ready() || (byWorker && by != Flusher::OwnThread)) return std::nullopt;
  return by;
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

// Fewer files waiting make a smaller batch ready.
void ExportWorkerPool::KeepFewerFilesAwaitingFlush() {
  std::optional<Flusher> flushedBy;
  {
    std::lock_guard lock(_lock);
    _flush.KeepFewer();
    flushedBy = HandOverIfReady(false);
  }
  if (flushedBy) HandOverFlushes(*flushedBy);
}

// Without the lock.
void ExportWorkerPool::HandOverFlushes(Flusher flushedBy) {
  if (flushedBy == Flusher::OwnThread) return _flush.TellReady();
  if (flushedBy == Flusher::Workers) return _jobQueued.notify_all();
  if (flushedBy == Flusher::Caller) FlushThroughTheDisk();
}

// A thread that flushes: one item at a time, as long as any is ready.
void ExportWorkerPool::FlushWork() {
  for (FlushQueue::Item item; TakeFlush(item);)
    FlushItem(std::exchange(item, {}));
}

// Waits for an item ready; false once the pool stops. More ready than this
// thread takes wakes another that waits, or starts one where none does.
bool ExportWorkerPool::TakeFlush(FlushQueue::Item& item) {
  bool wake = false;
  bool start = false;
  {
    std::unique_lock lock(_lock);
    _flushers.Waiting(1);
    _flush.AwaitReady(lock, [this] { return _stopping || _flush.Ready(); });
    _flushers.Waiting(-1);
    if (_stopping) return false;
    item = _flush.Take(FlushRate::NowUs());
    wake = _flush.Ready() && _flushers.AnyWaiting();
    start = _flush.Ready() && _flushers.WantsAnother();
    if (start) _flushers.Starting();
  }
  if (wake) _flush.TellReady();
  if (start) StartFlushHelper();
  return true;
}

// What is ready, flushed on this thread one item after the other: a worker's
// before its next photo or while it waits for room.
void ExportWorkerPool::FlushReadyHere() {
  for (;;) {
    FlushQueue::Item item;
    {
      std::lock_guard lock(_lock);
      if (_stopping || !_flush.Ready()) return;
      item = _flush.Take(FlushRate::NowUs());
    }
    FlushItem(std::move(item));
  }
}

// Nobody else to take them: the caller's flushes are made on the disk's
// thread, each a call of its own, which it leaves when the disk does not answer.
void ExportWorkerPool::FlushThroughTheDisk() {
  while (FlushOneThroughTheDisk()) {
  }
}

// False when nothing was ready, or the disk did not answer.
bool ExportWorkerPool::FlushOneThroughTheDisk() {
  std::shared_ptr<FlushQueue::Item> item;
  {
    std::lock_guard lock(_lock);
    if (_stopping || !_flush.Ready()) return false;
    item = std::make_shared<FlushQueue::Item>(_flush.Take(FlushRate::NowUs()));
  }
  return _options.Disk
      ->Call([self = _self.lock(), item] {
        self->FlushItem(std::move(*item));
        return true;
      })
      .has_value();
}

// A file is closed once flushed, before it stops counting as waiting. An
// item taken before the caller gave up on the disk asks it nothing more: it
// was handed back as unanswered (GiveUp).
void ExportWorkerPool::FlushItem(FlushQueue::Item item) {
  ExportResult told = ResultOf(ExportJob::Kind::Flush, 0, PhotoOutcome::Written);
  bool answered = false;
  {
    const InCall counted(*this);
    answered = SideBySideFlush::Flush(item, *_options.Disk, told);
    // What it holds goes here too: a close waits for the disk.
    item.File = {};
    item.Folder = {};
  }
  ItemEnded(item, std::move(told), answered);
}

// The room the item held is free. Its result goes with the next photo's; the
// caller is woken for one that failed, and for the last. One that was never
// asked (the disk was given up on before the pool was told) is unanswered.
void ExportWorkerPool::ItemEnded(const FlushQueue::Item& item, ExportResult told, bool answered) {
  bool tell = false;
  {
    std::lock_guard lock(_lock);
    if (!answered) told = _flush.UnansweredOf(item);
    _flush.Ended(item, answered, FlushRate::NowUs());
    // After the give-up it was handed back as unanswered already.
    if (!_handedBack) {
      tell = !told.NotFlushed.empty() || !told.FoldersNotFlushed.empty();
      AddResult(std::move(told));
    }
    tell = tell || (_pending == 0 && _flush.Pending() == 0);
  }
  _flush.TellRoomMade();
  if (tell) _resultsReady.Raise();
}

// With the lock held. The flushes' results go into one, after the photos'
// results before them.
void ExportWorkerPool::AddResult(ExportResult result) {
  if (_results.empty() || _results.back().JobKind != ExportJob::Kind::Flush)
    return _results.push_back(std::move(result));
  ExportResult& flush = _results.back();
  const auto append = [](auto& to, auto& from) {
    std::move(from.begin(), from.end(), std::back_inserter(to));
  };
  append(flush.Flushed, result.Flushed);
  append(flush.NotFlushed, result.NotFlushed);
  append(flush.FoldersNotFlushed, result.FoldersNotFlushed);
}
