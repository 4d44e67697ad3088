#pragma once
// The export's worker threads: each takes a photo, reads its rendition from
// its thumbnail file, turns it into a file and writes it in place. The queue
// is bounded in photos and in the memory they may take; results come back in
// the order they finish. Workers touch nothing but their jobs: no widget, no
// fiber, no device.
//
// A pool of one worker whose caller has no event loop to keep going does each
// photo on the caller's thread, in Submit: nothing is handed from thread to
// thread. Its disk (DestinationDisk) keeps the time for it meanwhile.
//
// Flushes go to a thread of their own, started with the first of them: a
// flush waits for the disk, and the photos go on meanwhile. Each file a worker
// puts in place is handed to it still open, in the same step as the photo's
// result, so a flush the run asks for later (of the folder that lists the
// file) comes after it. The flusher is woken for a batch of files, not for
// each, so that a copy costs no thread hand-off per photo: once half the files
// that may wait are there, when a folder is to be flushed, and when the caller
// waits for the pool (WaitForResults, Idle, Settled) or asks for it (FlushWaitingNow);
// it flushes whatever waits together. A flush that kept everything comes with the next
// result, one that did not wakes the caller. A few dozen files per worker wait
// at most, and never more than a quarter of the files the process may hold
// open: a worker that would add another waits for the disk, and a copy holds a
// bounded number of files open however many photos it writes.
//
// Threads the system would not start: the pool works with the workers it got;
// with none, the caller's thread does the photos where it may (CallerMayWork),
// and else the pool cannot work (CanWork). Without a thread of their own the
// flushes go to the workers, each of which takes what waits before its next
// photo, or else to the caller, which flushes as it submits a flush or puts a
// file of its own in place; a flush spread over fewer threads takes longer,
// never fails for it.
//
// Memory: a photo is handed out with the cost its size in the format table
// gives; an image file whose header states a larger picture waits in its
// worker while the budget is spoken for, and only one photo at a time goes
// beyond it.
//
// Stopping: Cancel drops the queued photos and hands them back (their files are
// the caller's to close), and from then on no photo is committed; a photo that
// was committed before has its result among TakeResults as soon as
// Committing() is false. Photos still being encoded end on their own and leave
// nothing behind; so do those still being read, which nobody need wait for
// (Settled). Flushes go on: they keep what was written.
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
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class AtomicFile;

class ExportWorkerPool {
public:
  struct Options {
    int Workers = 1;
    int InFlight = 2;              // photos handed out and not finished, at most
    std::int64_t MemoryBudget = 0; // bytes of all jobs under way; one job always fits
    RenditionEncoder::Output Output = RenditionEncoder::Output::Jpeg;
    // The caller's own thread may do the photos, in Submit (never a fiber's: the
    // window would wait for them). It does them where one worker was asked for,
    // and where no worker thread could be started.
    bool CallerMayWork = false;
    // On the worker, as it begins the photo of this file name (a test holds one up).
    std::function<void(const QString&)> Began{};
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
  // Waits until a result is ready or `timeoutMs` passed; a fiber waits parked.
  void WaitForResults(int timeoutMs);
  // The photos dropped from the queue.
  std::vector<ExportJob> Cancel();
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
  // Flushes queued or under way: each holds its files and folders open.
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

  // The kinds of its threads, for the tests' refusals (ThreadStart.h).
  static constexpr const char* kWorkerThread = "export worker";
  static constexpr const char* kFlushThread = "export flusher";
  static constexpr const char* kFlushHelperThread = SideBySideFlush::kHelperThread;

private:
  struct Worker;
  using Flusher = FlushQueue::Flusher;
  using FlushBatch = FlushQueue::Batch;
  // The pool's threads.
  struct Threads {
    int Workers = 0;
    int Refused = 0;
    int Live = 0;   // threads of the pool not yet ended
    int InCall = 0; // of those, inside a call to the device or the disk
  };
  // Counts the calling thread as inside a call that may wait for a device while it lives.
  class InCall;
  ExportWorkerPool(Options options);
  void Begin(const std::shared_ptr<ExportWorkerPool>& self);
  bool AtRest(bool readsLeft);
  void StartWorkers(const std::shared_ptr<ExportWorkerPool>& self);
  void ThreadEnded();
  Flusher StartFlusher();
  bool WaitForFlushRoom();
  std::optional<Flusher> QueueFlush(ExportJob job, bool byWorker);
  void HandOverFlushes(Flusher flushedBy);
  bool TakeJob(ExportJob& photo, FlushBatch& flushes, bool photos);
  void Work();
  void FlushWork();
  void FlushHere();
  void FlushTogether(FlushBatch flushes);
  void Process(ExportJob& job, Worker& worker);
  ExportResult Encode(ExportJob& job, Worker& worker);
  void WriteFile(const ExportJob& job, Worker& worker, bool tell);
  void CommitAndFinish(const ExportJob& job, AtomicFile& file, bool tell);
  ExportResult Commit(const ExportJob& job, AtomicFile& file, WrittenFile& written) const;
  bool GaveUp() const;
  static void Undo(WrittenFile& written);
  bool StillWanted() const;
  void ReadRendition(ExportJob& job, QByteArray& bytes);
  bool Reserve(ExportJob& job, std::int64_t cost);
  bool BeginCommit();
  WrittenFile Finish(const ExportJob& job, ExportResult result, bool committing, bool tell,
                     WrittenFile written = {});
  void FinishFlushes(const FlushBatch& batch, ExportResult result);

  const Options _options;
  std::unique_ptr<Worker> _caller; // what the caller's thread keeps when it does the work
  std::weak_ptr<ExportWorkerPool> _self; // handed to the threads it starts
  mutable std::mutex _lock;
  std::condition_variable _jobQueued; // a photo, or flushes the workers take
  std::deque<ExportJob> _queue;       // photos
  std::condition_variable _threadEndedOrInCall; // a thread ended, or went into or came back from a call
  std::vector<ExportResult> _results;
  FlushQueue _flush;
  Threads _threads;
  int _pending = 0; // photos queued or being worked on
  std::int64_t _pendingCost = 0;
  int _committing = 0;
  int _reading = 0;         // photos whose rendition a worker is reading from the device
  bool _overBudget = false; // a photo under way took more than the budget left
  std::condition_variable _budgetFreed;
  bool _cancelled = false;
  bool _stopping = false;
  platform::ThreadSignal _resultsReady;
};
