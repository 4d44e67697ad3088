#pragma once
// Threads that compute the fingerprints of a duplicate search. Jobs are taken
// in the order they were given; each result waits under its job's number until
// the search takes it, so what a search does with the results never depends on
// how many threads made them or which finished first. A worker touches nothing
// but its job: no track object, no notification, no fiber.
//
// Threads the system would not start: the jobs go to the workers that did
// start; with none, each job is computed when its result is awaited, as a call
// made off the window's thread (OffWindowThread: on the caller's own thread where
// no thread can be had for it either).

#include "AudioFingerprint.h"

#include <FolderItem.h>
#include <QString>
#include <ThreadSignal.h>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class FingerprintWorkers {
public:
  struct Job {
    FolderItem File;
    std::int32_t TotalTime = 0; // ms
  };
  struct Result {
    std::optional<SoundFingerprint> Fingerprint;
    QString Error; // why there is none, naming the file
  };

  // Up to `workers` threads, started one per job while jobs come; 0 or less:
  // one per core. No more are tried once the system refused one.
  explicit FingerprintWorkers(int workers);
  // Drops the jobs not begun and waits for those under way.
  ~FingerprintWorkers();
  FingerprintWorkers(const FingerprintWorkers&) = delete;
  FingerprintWorkers& operator=(const FingerprintWorkers&) = delete;

  // The job's number, for Take.
  int Submit(Job job);
  // The result of job `number`, as often as asked; a fiber waits parked, so
  // the event loop goes on meanwhile.
  Result Await(int number);

  // The kind of its threads, for the tests' refusals (ThreadStart.h).
  static constexpr const char* kThread = "fingerprint worker";

private:
  void StartWorker();
  std::optional<Job> TakeJob(int number);
  void Work();
  static Result Compute(const Job& job);

  const int _maxWorkers;
  std::mutex _lock;
  std::condition_variable _work;
  std::deque<std::pair<int, Job>> _queue;
  std::vector<std::optional<Result>> _results;
  bool _stopping = false;
  bool _refused = false; // the system would not start a worker
  platform::ThreadSignal _resultReady;
  std::vector<std::thread> _workers;
};
