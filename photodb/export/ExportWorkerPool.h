#pragma once
// The export's worker threads: each takes a photo, reads its rendition from
// its thumbnail file, turns it into a file and writes it in place. The queue
// is bounded in photos and in the memory they may take; results come back in
// the order they finish. Workers touch nothing but their jobs: no widget, no
// fiber, no device.
//
// The caller never makes a call to the disk copied to that it could not
// leave: one worker asked for is a thread of its own too. Where the system
// starts no worker at all, a caller that may (CallerMayWork) does the photos
// in Submit, and each photo's steps on the disk (its file written and put in
// place, the flushes due) are made on the disk's own thread
// (DestinationDisk::Call), which it leaves when the disk does not answer;
// where the disk has no thread of its own either, the pool cannot work
// (CanWork). The caller is woken for several results at once, not for each
// photo: as the workers take the last photo it handed out, and once nothing
// is left under way.
//
// Flushes: each file a worker puts in place is handed to the flushes still
// open, in the same step as the photo's result, so a flush the run asks for
// later (of the folder that lists the file) comes after it. A thread that
// flushes is started with the pool, and more of them side by side as more
// files wait than they take (SideBySideFlush), all living as long as the
// pool. They are woken for a batch (FlushQueue), and each file's flush is its
// own call on the disk and its own result: the room it held is free at once,
// and its result is taken with the next photo's (a flush that failed, and the
// last, wake the caller). The caller asks for what waits when it waits with no
// photo under way or once that has gathered a while (WaitForResults), and when
// it waits for the pool (Idle, Settled) or asks for it (FlushWaitingNow).
//
// Writes paced to the disk: a worker waits for room before it writes a
// photo's bytes (FlushQueue::Room): a few dozen files per worker wait for
// their flush at most, never more than a quarter of the files the process
// may hold open, and no more bytes than the disk has shown it flushes in a
// few seconds, but for one file that waits alone. On a fast disk that is no
// bound; on a slow stick a flush waits seconds for those before it, not
// minutes, and Stop leaves little unflushed.
//
// Threads the system would not start: the pool works with the workers it
// got, and with fewer threads that flush; without one the workers flush, each
// before its next photo and while it waits for room, or else the caller
// through the disk's thread. A flush spread over fewer threads takes longer,
// never fails for it.
//
// Memory: a photo is handed out with the cost its size in the format table
// gives; an image file whose header states a larger picture waits in its
// worker while the budget is spoken for, and only one photo at a time goes
// beyond it.
//
// Stopping: Cancel drops the queued photos and hands them back (their files are
// the caller's to close), and from then on no photo is committed, nor written
// by a worker that waited for room; a photo that was committed before has its
// result among TakeResults as soon as Committing() is false. Photos still
// being encoded end on their own and leave nothing behind; so do those still
// being read, which nobody need wait for (Settled). Flushes go on: they keep
// what was written.
//
// Every call to the destination goes through its DestinationDisk, every read
// of the device is counted among the device's calls (DeviceCalls): those tell
// whether either does not answer. A destination that stops answering holds a
// thread inside a write, a link, a rename or a flush, and nothing makes it
// answer: once the caller gives up on the disk (GiveUp) it is told what was
// under way then. A commit that comes back after that is undone, and a file
// whose flush got no answer is handed back as unanswered (it stands, and may
// not be whole); nothing more is asked of the disk. Its threads are detached
// and share the pool (Start): Close waits for all of them but those inside a
// call to the device or the disk, which end on their own, whenever it answers,
// and let go of the pool last.

#include "ExportJob.h"
#include "FlushQueue.h"
#include "RenditionEncoder.h"
#include "SideBySideFlush.h"

#include <CallsInFlight.h>
#include <DestinationDisk.h>
#include <ThreadSignal.h>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AtomicFile;

class ExportWorkerPool {
public:
  struct Options {
    int Workers = 1;
    int InFlight = 2;              // photos handed out and not finished, at most
    std::int64_t MemoryBudget = 0; // bytes of all jobs under way; one job always fits
    RenditionEncoder::Output Output = RenditionEncoder::Output::Jpeg;
    // The caller's own thread may do the photos, in Submit, where no worker
    // thread could be started (never a fiber's: the window would wait for them).
    bool CallerMayWork = false;
    // On the worker, as it begins the photo of this file name (a test holds one up).
    std::function<void(const QString&)> Began{};
    // As that photo's try ends, before its result is told: on the worker (where
    // no worker thread starts, on the thread that made its last step). A test
    // gives back what it held up for that try alone.
    std::function<void(const QString&)> Ended{};
    // The disk the files go to (unset: one of the pool's own), and the calls
    // under way to the device the photos come from.
    std::shared_ptr<platform::DestinationDisk> Disk{};
    std::shared_ptr<platform::CallsInFlight> DeviceCalls = std::make_shared<platform::CallsInFlight>();
  };

  // The caller's hold on a pool: closes it when it goes.
  class Handle {
  public:
    Handle() = default;
    explicit Handle(std::shared_ptr<ExportWorkerPool> pool) : _pool(std::move(pool)) {}
    Handle(Handle&& other) noexcept = default;
    Handle& operator=(Handle&& other) noexcept;
    ~Handle();
    ExportWorkerPool* operator->() const { return _pool.get(); }
    ExportWorkerPool& operator*() const { return *_pool; }
    explicit operator bool() const { return bool(_pool); }

  private:
    std::shared_ptr<ExportWorkerPool> _pool;
  };

  static Handle Start(Options options);
  ExportWorkerPool(const ExportWorkerPool&) = delete;
  ExportWorkerPool& operator=(const ExportWorkerPool&) = delete;
  ~ExportWorkerPool();

  // Drops the queued jobs and waits for the threads to end, but those inside
  // a read, write, commit, close or flush: they end on their own.
  void Close();

  // True when a photo that may take `cost` bytes can be handed out now.
  bool HasRoomFor(std::int64_t cost) const;
  void Submit(ExportJob job);
  std::vector<ExportResult> TakeResults();
  // Waits until results are ready or `timeoutMs` passed; a fiber waits parked.
  void WaitForResults(int timeoutMs);
  // The photos dropped from the queue.
  std::vector<ExportJob> Cancel();
  // A photo is being put in place (linked or renamed into its album folder).
  bool Committing() const;
  // The caller gave up on the disk (its DestinationDisk, which from then on
  // has a commit that comes back undone, and nothing more flushed): the
  // results not yet taken, and one flush result that hands back, unanswered,
  // the files and folders whose flush was queued or under way.
  std::vector<ExportResult> GiveUp();
  // No photo and no flush queued or under way. A caller asks while it waits
  // for the pool: what waits for its flush is flushed now.
  bool Idle();
  // Photos queued or being worked on.
  int PhotosUnderWay() const;
  // Flushes queued or under way: each holds its file or folder open.
  int FlushesUnderWay() const;
  // Whatever waits for its flush is flushed now, without waiting for more.
  void FlushWaitingNow();
  // From now on, half as many files wait for their flush at most (one at
  // least): the process has no descriptor to spare.
  void KeepFewerFilesAwaitingFlush();
  // Nothing more will be put in place or flushed: Idle, or cancelled with no
  // flush under way and every photo still under way in its read; what waits
  // for its flush is flushed now. A photo that a worker is still reading then
  // (from a device that does not answer) is not waited for: it ends on its
  // own and nothing of it is written; unlike after Idle, its result may come later.
  bool Settled();
  // False when no thread could be started for the photos and the caller may
  // not do them: nothing may be submitted but flushes.
  bool CanWork() const { return _caller || _threads.Workers > 0; }
  // Worker threads running: fewer than asked for when the system refused more.
  int WorkerThreads() const { return _threads.Workers; }
  // Worker threads asked for that the system would not start.
  int ThreadsRefused() const { return _threads.Refused; }
  // The most bytes written and not yet flushed at once so far.
  std::int64_t MostUnflushedBytes() const;

  // The kinds of its threads, for the tests' refusals (ThreadStart.h).
  static constexpr const char* kWorkerThread = "export worker";
  static constexpr const char* kFlushThread = "export flusher"; // the first that flushes
  static constexpr const char* kFlushHelperThread = SideBySideFlush::kHelperThread;

private:
  // What a worker keeps from photo to photo.
  struct Worker {
    explicit Worker(RenditionEncoder::Output output) : Encoder(output) {}
    RenditionEncoder Encoder;
    QByteArray Bytes; // the rendition being encoded
    // Gives back buffers grown for a very large photo.
    void Trim();
  };
  using Flusher = FlushQueue::Flusher;
  // The pool's threads.
  struct Threads {
    int Workers = 0;
    int Refused = 0;
    int Live = 0;   // threads of the pool not yet ended
    int InCall = 0; // of those, inside a call to the device or the disk
  };
  // What a photo's end hands the pool: the room it took for its file (if
  // any), its file put in place (if any), and whether it counted as committing.
  struct Placed {
    std::optional<std::int64_t> Room;
    WrittenFile File;
    bool Committing = false;
  };
  // Counts the calling thread as inside a call that may wait for a device
  // while it lives: Close does not wait for it.
  class InCall {
  public:
    explicit InCall(ExportWorkerPool& pool) : _pool(pool) { Count(1); }
    ~InCall() { Count(-1); }
    InCall(const InCall&) = delete;
    InCall& operator=(const InCall&) = delete;

  private:
    void Count(int by);
    ExportWorkerPool& _pool;
  };
  explicit ExportWorkerPool(Options options);
  void Begin(const std::shared_ptr<ExportWorkerPool>& self);
  bool DiskHasAThreadOfItsOwn() const;
  bool AtRest(bool readsLeft);
  bool StartThread(const char* kind, void (ExportWorkerPool::*work)());
  void StartWorkers();
  void ThreadEnded();
  bool TakeJob(ExportJob& photo, bool& flushFirst);
  void Work();
  void Process(ExportJob& job, Worker& worker);
  void ProcessOnCaller(ExportJob job);
  ExportResult Encoded(ExportJob& job, Worker& worker);
  ExportResult Encode(ExportJob& job, Worker& worker);
  void ReadRendition(ExportJob& job, QByteArray& bytes);
  bool Reserve(ExportJob& job, std::int64_t cost);
  void WriteFile(const ExportJob& job, Worker& worker, bool tell, std::int64_t room);
  void CommitAndFinish(const ExportJob& job, AtomicFile& file, std::int64_t room, bool tell);
  ExportResult Commit(const ExportJob& job, AtomicFile& file, WrittenFile& written) const;
  static void Undo(WrittenFile& written);
  bool BeginCommit();
  WrittenFile Finish(const ExportJob& job, ExportResult result, bool tell, Placed placed);
  bool GaveUp() const;
  bool StillWanted() const;

  // The flushes (ExportWorkerPoolFlushes.cpp).
  void StartFlusher();
  void StartFlushHelper();
  Flusher FlushedBy() const;
  bool WaitForRoom(std::int64_t bytes);
  bool CallerWaitsForRoom(std::int64_t bytes);
  std::optional<Flusher> QueueFile(WrittenFile file, std::int64_t bytes);
  std::optional<Flusher> HandOverIfReady(bool byWorker) const;
  void HandOverFlushes(Flusher flushedBy);
  void FlushWork();
  bool TakeFlush(FlushQueue::Item& item);
  void FlushReadyHere();
  void FlushThroughTheDisk();
  bool FlushOneThroughTheDisk();
  void FlushItem(FlushQueue::Item item);
  void ItemEnded(const FlushQueue::Item& item, ExportResult told, bool answered);
  void AddResult(ExportResult result);

  const Options _options;
  std::shared_ptr<Worker> _caller;       // what the caller's thread keeps when it does the work
  std::weak_ptr<ExportWorkerPool> _self; // handed to the threads it starts
  mutable std::mutex _lock;
  std::condition_variable _jobQueued;           // a photo, or flushes the workers take
  std::deque<ExportJob> _queue;                 // photos
  std::condition_variable _threadEndedOrInCall; // a thread ended, or went into or came back from a call
  std::vector<ExportResult> _results;
  FlushQueue _flush;
  SideBySideFlush _flushers;
  Threads _threads;
  int _pending = 0; // photos queued or being worked on
  std::int64_t _pendingCost = 0;
  int _committing = 0;
  int _reading = 0;         // photos whose rendition a worker is reading from the device
  bool _overBudget = false; // a photo under way took more than the budget left
  std::condition_variable _budgetFreed;
  bool _cancelled = false;
  bool _handedBack = false; // GiveUp handed back what was unanswered: later ends are not told again
  bool _stopping = false;
  platform::ThreadSignal _resultsReady;
};
