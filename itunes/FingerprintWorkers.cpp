#include "FingerprintWorkers.h"

#include "AudioFileReader.h"

#include <Exceptions.h>
#include <WindowThread.h>
#include <ProcessorCores.h>
#include <ThreadStart.h>
#include <algorithm>

FingerprintWorkers::FingerprintWorkers(int workers)
    : _maxWorkers(workers > 0 ? workers : platform::ProcessorCores()) {}

FingerprintWorkers::~FingerprintWorkers() {
  {
    const std::lock_guard lock(_lock);
    _stopping = true;
    _queue.clear();
  }
  _work.notify_all();
  for (std::thread& worker : _workers)
    worker.join();
}

int FingerprintWorkers::Submit(Job job) {
  int number = 0;
  {
    const std::lock_guard lock(_lock);
    number = static_cast<int>(_results.size());
    _results.emplace_back();
    _queue.emplace_back(number, std::move(job));
    // A thread more only while there are jobs waiting for one.
    StartWorker();
  }
  _work.notify_one();
  return number;
}

// Called with the lock held.
void FingerprintWorkers::StartWorker() {
  if (_refused || static_cast<int>(_workers.size()) >= _maxWorkers) return;
  _workers.reserve(static_cast<std::size_t>(_maxWorkers));
  std::thread worker = platform::StartThread(kThread, [this] { Work(); });
  _refused = !worker.joinable();
  if (!_refused) _workers.push_back(std::move(worker));
}

FingerprintWorkers::Result FingerprintWorkers::Await(int number) {
  for (;;) {
    std::optional<Job> job;
    {
      const std::lock_guard lock(_lock);
      const std::optional<Result>& slot = _results.at(static_cast<std::size_t>(number));
      if (slot) return *slot;
      job = TakeJob(number);
    }
    if (job) {
      Result result = platform::OffWindowThread([job = std::move(*job)] { return Compute(job); });
      const std::lock_guard lock(_lock);
      _results[static_cast<std::size_t>(number)] = result;
      return result;
    }
    // A raise may stand for another job's result: the slot is looked at again.
    _resultReady.Wait(1000);
  }
}

// Job `number` out of the queue when no worker will ever take it; called with the lock held.
std::optional<FingerprintWorkers::Job> FingerprintWorkers::TakeJob(int number) {
  if (!_workers.empty()) return std::nullopt;
  const auto queued =
      std::find_if(_queue.begin(), _queue.end(), [&](const auto& j) { return j.first == number; });
  if (queued == _queue.end()) return std::nullopt;
  Job job = std::move(queued->second);
  _queue.erase(queued);
  return job;
}

void FingerprintWorkers::Work() {
  for (;;) {
    std::pair<int, Job> job;
    {
      std::unique_lock lock(_lock);
      _work.wait(lock, [this] { return _stopping || !_queue.empty(); });
      if (_queue.empty()) return;
      job = std::move(_queue.front());
      _queue.pop_front();
    }
    Result result = Compute(job.second);
    {
      const std::lock_guard lock(_lock);
      _results[static_cast<std::size_t>(job.first)] = std::move(result);
    }
    _resultReady.Raise();
  }
}

namespace {

QString Seconds(std::int64_t milliseconds) {
  return QString::number(double(milliseconds) / 1000.0, 'f', 1);
}

} // namespace

// Whatever goes wrong becomes the job's result: an exception must never leave
// a worker thread.
FingerprintWorkers::Result FingerprintWorkers::Compute(const Job& job) {
  Result result;
  try {
    AudioFileReader sound(job.File);
    SoundFingerprint fingerprint = AudioFingerprint::Compute(sound, job.TotalTime);
    // Its windows would hold silence where the file has no sound left: such a
    // fingerprint could never match, and the track is told as left out.
    const std::optional<std::int64_t> end = sound.SoundEnd();
    if (end && *end < AudioFingerprint::WindowsEnd(job.TotalTime)) {
      result.Error = QStringLiteral("\"%1\": its sound ends at %2 s, before the middle of its playing time "
                                    "of %3 s, where tracks are compared")
                         .arg(job.File.NativePath(), Seconds(*end * 1000 / AudioFileReader::kRate),
                              Seconds(job.TotalTime));
      return result;
    }
    result.Fingerprint = std::move(fingerprint);
  } catch (const RuntimeException& e) {
    result.Error = e.Message;
  } catch (const std::exception& e) {
    result.Error = QStringLiteral("\"%1\": %2").arg(job.File.NativePath(), QString::fromLocal8Bit(e.what()));
  }
  return result;
}
