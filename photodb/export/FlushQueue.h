#pragma once
// The export's flushes, as its worker pool keeps them: the files and folders
// queued for their flush, taken together in batches, the batches under way,
// and who flushes them. It holds the count of the files written that wait
// for their flush, each holding a descriptor, and the room left for more.
//
// Its owner's lock guards it: every call but the Tell ones is made with that
// lock held, and the waits take it.

#include "ExportJob.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

class FlushQueue {
public:
  // Who flushes, decided with the first flush.
  enum class Flusher { NotYet, OwnThread, Workers, Caller };
  // Flushes taken together, and the files among them (the jobs go once
  // flushed, before the batch is Finished).
  struct Batch {
    std::vector<ExportJob> Jobs;
    std::size_t Count = 0; // jobs
    std::size_t Files = 0;
    std::uint64_t Id = 0;
  };

  // At most `filesAtMost` files written wait for their flush.
  explicit FlushQueue(std::size_t filesAtMost) : _filesAtMost(filesAtMost) {}

  Flusher By() const { return _by; }
  void DecideBy(Flusher by) { _by = by; }

  void Add(ExportJob job);
  // The flusher's thread is to take what waits: a batch's worth of files, or
  // anything once the flushes are not to wait for more (a folder among them,
  // or Hurry).
  bool Due() const;
  bool AnyQueued() const { return !_queued.empty(); }
  // Flushes queued or under way: each holds its files and folders open.
  int Pending() const { return _pending; }
  // The flushes waiting are not to wait for more; false when they were told so already.
  bool Hurry();
  // Every flush waiting, to be flushed together; it counts as under way until Finished.
  Batch Take();
  void Finished(const Batch& batch);
  // Drops the flushes not yet taken: what they would keep is written all the same.
  void DropQueued();

  // Room for one more file written to wait for its flush.
  bool Room() const { return _filesAwaiting < _filesAtMost; }
  // From now on, half as many files wait at most (one at least).
  void KeepFewer();

  // One flush result that hands back, unanswered, the files and folders
  // whose flush is queued or under way; none when there are none.
  std::vector<ExportResult> Unanswered() const;

  // Waits: the flusher's thread for flushes due, a worker for room.
  template <class Until> void AwaitDue(std::unique_lock<std::mutex>& lock, Until until) {
    _due.wait(lock, until);
  }
  template <class Until> void AwaitRoom(std::unique_lock<std::mutex>& lock, Until until) {
    _roomMade.wait(lock, until);
  }
  // Without the lock.
  void TellDue() { _due.notify_one(); }
  void TellRoomMade() { _roomMade.notify_all(); }
  void TellAll() {
    _due.notify_all();
    _roomMade.notify_all();
  }

private:
  // What a batch under way flushes: handed back unanswered when the caller gives up.
  struct Answering {
    std::vector<UnflushedFile> Files;
    std::vector<FolderItem> Folders;
  };
  static void AddUnderWay(const ExportJob& job, Answering& answering);

  std::deque<ExportJob> _queued;
  int _pending = 0;                // queued or being worked on
  std::size_t _filesAwaiting = 0;  // of those, the files written
  std::size_t _filesAtMost;
  std::size_t _filesQueued = 0;    // files among the flushes not yet taken
  bool _now = false;               // the flushes waiting are not to wait for more
  Flusher _by = Flusher::NotYet;
  std::map<std::uint64_t, Answering> _underWay; // by batch
  std::uint64_t _batches = 0;
  std::condition_variable _due;
  std::condition_variable _roomMade;
};
