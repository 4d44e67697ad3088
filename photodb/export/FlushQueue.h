#pragma once
// The export's flushes, as its worker pool keeps them: the files and folders
// queued for their flush, those under way, and who flushes them. It holds the
// count of the files written that wait for their flush, each holding a
// descriptor, and of their bytes, and the room left for more (Room): a few
// dozen files per worker at most, and no more bytes than the disk has shown
// it flushes in a few seconds (FlushRate), but for one file that waits alone.
//
// Items are taken one at a time, each flushed as soon as a thread takes it,
// and each ends on its own: its room is free and its result told at once. A
// folder is taken once every file queued before it has had its answer, so
// that what it lists is on the disk before its entries are. The threads that
// flush are woken for a batch of files, not for each (Due): once half the
// files that may wait are there, a folder among them, a thread waits for
// room, or the caller asks (Hurry); then they take what comes until the queue
// is empty again.
//
// Its owner's lock guards it: every call but the Tell ones is made with that
// lock held, and the waits take it.

#include "ExportJob.h"
#include "FlushRate.h"
#include "WrittenFile.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class FlushQueue {
public:
  // Who flushes, decided as the pool begins.
  enum class Flusher { NotYet, OwnThread, Workers, Caller };
  // A file written (with its bytes) or a folder, to flush.
  struct Item {
    WrittenFile File;
    FolderHandle Folder;
    std::int64_t Bytes = 0;
    std::uint64_t Id = 0;
    bool OfFile = false; // a file (closed once flushed), not a folder
    std::int64_t QueuedAtUs = 0;
  };

  // At most `filesAtMost` files written wait for their flush.
  explicit FlushQueue(std::size_t filesAtMost) : _filesAtMost(filesAtMost) {}

  Flusher By() const { return _by; }
  void DecideBy(Flusher by) { _by = by; }

  // Room for a file of `bytes` to be written now.
  bool Room(std::int64_t bytes) const;
  // The file is to be written: it counts as waiting for its flush from now
  // on, until it is added or let go of (Unreserve).
  void Reserve(std::int64_t bytes);
  void Unreserve(std::int64_t bytes);
  // A file reserved for, put in place.
  void AddFile(WrittenFile file, std::int64_t bytes, std::int64_t nowUs);
  void AddFolders(std::vector<FolderHandle> folders, std::int64_t nowUs);

  // What waits is to be taken, until it is all taken.
  bool Due() const;
  // Due, and the first item waiting may be taken now.
  bool Ready() const { return Due() && Takeable(); }
  // What waits has waited long enough for a batch to gather.
  bool Stale(std::int64_t nowUs) const;
  // Files and folders queued or under way: each holds a descriptor.
  int Pending() const { return static_cast<int>(_queued.size() + _underWay.size()); }
  // What waits is due now; false when it was due already, or nothing waits.
  bool Hurry();
  // A thread waits for room (or stops waiting): while one does, what waits is due.
  void WaitingForRoom(int by) { _roomWaiters += by; }
  // The first item waiting, now under way; only when Ready.
  Item Take(std::int64_t nowUs);
  // Its flush ended; `answered`: the disk was asked, and answered.
  void Ended(const Item& item, bool answered, std::int64_t nowUs);
  // Drops the flushes not yet taken: what they would keep is written all the same.
  void DropQueued();

  // From now on, half as many files wait at most (one at least).
  void KeepFewer();
  // The most bytes written and not yet flushed at once so far.
  std::int64_t MostUnflushedBytes() const { return _mostBytes; }

  // One flush result that hands back, unanswered, the files and folders
  // whose flush is queued or under way; none when there are none.
  std::vector<ExportResult> Unanswered() const;
  // The same for `item`, under way.
  ExportResult UnansweredOf(const Item& item) const;

  // Waits: the flushing threads for items ready, a worker for room.
  template <class Until> void AwaitReady(std::unique_lock<std::mutex>& lock, Until until) {
    _ready.wait(lock, until);
  }
  template <class Until> void AwaitRoom(std::unique_lock<std::mutex>& lock, Until until) {
    _roomMade.wait(lock, until);
  }
  template <class Until> void AwaitRoomFor(std::unique_lock<std::mutex>& lock, int ms, Until until) {
    _roomMade.wait_for(lock, std::chrono::milliseconds(ms), until);
  }
  // With the lock or without it. One thread that flushes is woken: it wakes
  // the next while more is ready (ExportWorkerPool).
  void TellReady() { _ready.notify_one(); }
  void TellRoomMade() { _roomMade.notify_all(); }
  void TellAll() {
    _ready.notify_all();
    _roomMade.notify_all();
  }

private:
  // What an item under way flushes: handed back unanswered when the caller gives up.
  struct Answering {
    std::optional<UnflushedFile> File;
    std::optional<FolderItem> Folder;
  };
  bool Takeable() const;
  static Answering AnsweringOf(const Item& item);
  static void AddTo(ExportResult& flush, const Answering& answering);

  std::deque<Item> _queued;
  std::map<std::uint64_t, Answering> _underWay;
  std::size_t _filesUnderWay = 0;
  std::size_t _filesAwaiting = 0; // reserved, queued or under way
  std::int64_t _bytesAwaiting = 0;
  std::int64_t _mostBytes = 0;
  std::size_t _filesAtMost;
  std::size_t _filesQueued = 0; // among the items not yet taken
  bool _now = false;            // what waits is taken until none is left
  int _roomWaiters = 0;
  Flusher _by = Flusher::NotYet;
  std::uint64_t _items = 0;
  FlushRate _rate;
  std::condition_variable _ready;
  std::condition_variable _roomMade;
};
