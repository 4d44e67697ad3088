#include "FingerprintWorkers.h"

#include "AudioFileReader.h"

#include <Exceptions.h>
#include <QThread>
#include <algorithm>

FingerprintWorkers::FingerprintWorkers(int workers) : _maxWorkers(workers > 0 ? workers : Cores()) {}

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

int FingerprintWorkers::Cores() {
  // Follows the process's processor affinity, so a run pinned by taskset gets
  // one worker per core it may use.
  return std::max(QThread::idealThreadCount(), 1);
}

int FingerprintWorkers::Submit(Job job) {
  int number = 0;
  {
    const std::lock_guard lock(_lock);
    number = static_cast<int>(_results.size());
    _results.emplace_back();
    _queue.emplace_back(number, std::move(job));
    // A thread more only while there are jobs waiting for one.
    if (static_cast<int>(_workers.size()) < _maxWorkers) _workers.emplace_back([this] { Work(); });
  }
  _work.notify_one();
  return number;
}

FingerprintWorkers::Result FingerprintWorkers::Await(int number) {
  for (;;) {
    {
      const std::lock_guard lock(_lock);
      const std::optional<Result>& slot = _results.at(static_cast<std::size_t>(number));
      if (slot) return *slot;
    }
    // A raise may stand for another job's result: the slot is looked at again.
    _resultReady.Wait(1000);
  }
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
