#include "DestinationDisk.h"

#include "Cooperative.h"
#include "ThreadSignal.h"
#include "ThreadStart.h"
#include "WindowThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace platform {

namespace {
// How often a caller that waits looks at its patience and the notice again.
constexpr int kLookMs = 20;
// How often the disk's idle thread looks at the calls that the copies' own
// threads make.
constexpr auto kWatch = std::chrono::milliseconds(100);
} // namespace

// What every copy to one folder shares: the calls under way, and the thread
// that makes the calls handed to it. The thread runs while a copy uses the
// disk or a call waits, and ends once neither is left: it is started again
// with the next copy's first call, not once per call. While it has no call
// to make it keeps the copies' time: a caller that makes its own calls (a
// program that does its photos on its main thread) may be the one the disk
// holds, and nobody else would tell it or give up on the disk.
struct DestinationDisk::Lane {
  CallsInFlight Calls;
  std::mutex Lock;
  std::condition_variable Queued;
  std::deque<std::function<void()>> Tasks;
  bool Serving = false;                 // its thread runs
  std::vector<DestinationDisk*> Copies; // that use the disk

  // False, and `task` left as it was, when the system starts no thread.
  bool Post(std::function<void()>& task, const std::shared_ptr<Lane>& self) {
    {
      const std::lock_guard lock(Lock);
      if (!Serving) Serving = StartDetachedThread(kThread, [self] { self->Serve(); });
      if (!Serving) return false;
      Tasks.push_back(std::move(task));
    }
    Queued.notify_one();
    return true;
  }

  void Serve() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(Lock);
        while (Tasks.empty() && !Copies.empty())
          if (!Queued.wait_for(lock, kWatch, [this] { return !Tasks.empty() || Copies.empty(); }))
            for (DestinationDisk* copy : Copies)
              copy->Answers();
        if (Tasks.empty()) {
          Serving = false;
          return;
        }
        task = std::move(Tasks.front());
        Tasks.pop_front();
      }
      task();
    }
  }
};

// Set when the call has returned; the caller may have left long before. It
// keeps the call's outcome.
struct DestinationDisk::Done {
  Done(void* outcome, void (*free)(void*)) : Outcome(outcome), Free(free) {}
  ~Done() { Free(Outcome); }
  Done(const Done&) = delete;
  Done& operator=(const Done&) = delete;
  ThreadSignal Returned;
  bool Made = false; // the call was made, not skipped for a give-up
  std::atomic<bool> Flag{false};
  void* const Outcome;
  void (*const Free)(void*);
};

// One lane per folder for the whole process, never freed: a thread that a
// disk keeps may still use it while the program's statics go.
std::shared_ptr<DestinationDisk> DestinationDisk::For(const QString& folder) {
  static auto* lock = new std::mutex;
  static auto* lanes = new std::map<QString, std::shared_ptr<Lane>>;
  std::shared_ptr<Lane> lane;
  {
    const std::lock_guard held(*lock);
    std::shared_ptr<Lane>& found = (*lanes)[folder];
    if (!found) found = std::make_shared<Lane>();
    lane = found;
  }
  return std::shared_ptr<DestinationDisk>(new DestinationDisk(std::move(lane), folder));
}

DestinationDisk::DestinationDisk(std::shared_ptr<Lane> lane, QString folder)
    : _lane(std::move(lane)), _folder(std::move(folder)), _since(Milliseconds()),
      _givenUp(std::make_shared<std::atomic<bool>>(false)) {
  const std::lock_guard lock(_lane->Lock);
  _lane->Copies.push_back(this);
}

DestinationDisk::~DestinationDisk() {
  {
    const std::lock_guard lock(_lane->Lock);
    _lane->Copies.erase(std::find(_lane->Copies.begin(), _lane->Copies.end(), this));
  }
  _lane->Queued.notify_all();
}

DestinationDisk::OwnCall::OwnCall(DestinationDisk& disk, bool changesTheDisk) {
  if (!disk.GivenUp()) _scope.emplace(disk._lane->Calls, changesTheDisk);
}

// Where the system starts no thread for the disk, its calls go to the spare
// thread, and without that one they are made right here.
std::shared_ptr<void> DestinationDisk::Make(std::function<void(void*)> call, void* outcome, void (*free)(void*)) {
  const auto done = std::make_shared<Done>(outcome, free);
  if (GivenUp()) return nullptr;
  std::function<void()> task = [lane = _lane, givenUp = _givenUp, done, call = std::move(call)]() mutable {
    if (!givenUp->load(std::memory_order_acquire)) {
      // Such a call may make or remove a folder, and undoes what it made
      // once it sees that the copy gave up: the end waits for it as for a
      // file put in place (AwaitChanges).
      const CallsInFlight::Scope inCall(lane->Calls, true);
      call(done->Outcome);
      done->Made = true;
    }
    // What the call holds (a folder it opened that nobody took) ends here too.
    call = nullptr;
    done->Flag.store(true, std::memory_order_release);
    done->Returned.Raise();
  };
  if (_lane->Post(task, _lane) || SpareThread::Run(task)) return AwaitAnswer(*done) ? done : nullptr;
  const NoOtherThread here;
  task();
  return done->Made ? done : nullptr;
}

void* DestinationDisk::OutcomeOf(const std::shared_ptr<void>& kept) {
  return static_cast<Done*>(kept.get())->Outcome;
}

// A fiber that is closed meanwhile leaves here with FiberCancelled: the call goes on alone.
bool DestinationDisk::AwaitAnswer(Done& done) {
  while (!done.Flag.load(std::memory_order_acquire)) {
    if (!Answers()) return false;
    done.Returned.Wait(kLookMs);
  }
  Answers();
  return done.Made;
}

bool DestinationDisk::Answers() {
  if (GivenUp()) {
    Tell(false);
    return false;
  }
  const std::optional<std::int64_t> oldest = _lane->Calls.OldestSince();
  const std::int64_t now = Milliseconds();
  Tell(oldest && now - *oldest >= kNotAnsweringMs);
  if (!oldest) return true;
  const std::int64_t since = std::max(*oldest, _since);
  std::int64_t limit = since + kPatienceMs;
  if (const std::int64_t hurried = _hurriedAt.load(std::memory_order_acquire); hurried >= 0)
    limit = std::min(limit, std::max(since, hurried) + kAfterStopMs);
  if (now < limit) return true;
  GiveUp();
  Tell(false);
  return false;
}

void DestinationDisk::Hurry() {
  std::int64_t unset = -1;
  _hurriedAt.compare_exchange_strong(unset, Milliseconds(), std::memory_order_acq_rel);
}

void DestinationDisk::GiveUp() {
  _givenUp->store(true, std::memory_order_release);
}

bool DestinationDisk::NotAnswering() const {
  const std::optional<std::int64_t> oldest = _lane->Calls.OldestSince();
  return oldest && Milliseconds() - *oldest >= kNotAnsweringMs;
}

bool DestinationDisk::Quiet() const {
  return _lane->Calls.AwaitNone(kAfterStopMs);
}

void DestinationDisk::AwaitChanges() const {
  _lane->Calls.AwaitNoChanges();
}

// The fiber's notice is told on the fiber, Told wherever it is seen first.
void DestinationDisk::Tell(bool notAnswering) {
  if (InFiber() && _noticeTold != notAnswering) {
    _noticeTold = notAnswering;
    WaitNotice::TellRunningFiber(WaitNotice::Disk, notAnswering);
  }
  if (Told && _told.exchange(notAnswering) != notAnswering) Told(notAnswering);
}

} // namespace platform
