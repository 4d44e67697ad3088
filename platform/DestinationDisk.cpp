#include "DestinationDisk.h"

#include "Cooperative.h"
#include "DiskLane.h"
#include "ThreadSignal.h"
#include "WindowThread.h"

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform {

namespace {
// How often a caller that waits looks at its patience and the notice again.
constexpr int kLookMs = 20;
} // namespace

int DestinationDisk::PatienceMs() {
  static const int patience = [] {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("SNAPWICK_DISK_PATIENCE_MS", &ok);
    return ok && ms > 0 ? ms : kDefaultPatienceMs;
  }();
  return patience;
}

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

std::shared_ptr<DestinationDisk> DestinationDisk::For(const QString& folder) {
  return std::shared_ptr<DestinationDisk>(new DestinationDisk(DiskLane::Of(folder), folder));
}

DestinationDisk::DestinationDisk(std::shared_ptr<DiskLane> lane, QString folder)
    : _lane(std::move(lane)), _folder(std::move(folder)), _since(Milliseconds()),
      _givenUp(std::make_shared<std::atomic<bool>>(false)) {
  _lane->Join(this);
}

DestinationDisk::~DestinationDisk() {
  _lane->Leave(this);
}

DestinationDisk::OwnCall::OwnCall(DestinationDisk& disk, bool changesTheDisk) : _lane(*disk._lane) {
  if (disk.GivenUp()) return;
  _scope.emplace(_lane.Calls(), changesTheDisk);
  _lane.LearnDevice();
}

DestinationDisk::OwnCall::~OwnCall() {
  if (!_scope) return;
  _scope.reset();
  _lane.CallEnded();
}

// Where the system starts no thread for the disk, its calls go to the spare
// thread, and without that one they are made right here, but on the window's
// thread, which never waits for a disk: there the call is refused.
std::shared_ptr<void> DestinationDisk::Make(std::function<void(void*)> call, void* outcome,
                                            void (*free)(void*), bool signOfWork) {
  const auto done = std::make_shared<Done>(outcome, free);
  if (GivenUp()) return nullptr;
  std::function<void()> task = [lane = _lane, givenUp = _givenUp, done, signOfWork,
                                call = std::move(call)]() mutable {
    if (!givenUp->load(std::memory_order_acquire)) {
      // Such a call may make or remove a folder, and undoes what it made
      // once it sees that the copy gave up: the end waits for it as for a
      // file put in place (AwaitChanges).
      const CallsInFlight::Scope inCall(lane->Calls(), true, signOfWork);
      lane->LearnDevice();
      call(done->Outcome);
      done->Made = true;
    }
    // What the call holds (a folder it opened that nobody took) ends here too.
    call = nullptr;
    done->Flag.store(true, std::memory_order_release);
    done->Returned.Raise();
  };
  if (_lane->Post(task) || SpareThread::Run(task)) return AwaitAnswer(*done) ? done : nullptr;
  if (OnWindowThread()) {
    _threadRefused = true;
    GiveUp();
    return nullptr;
  }
  const NoOtherThread here;
  task();
  _lane->CallEnded();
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
  const std::int64_t now = Milliseconds();
  const std::optional<std::int64_t> quiet = _lane->QuietSince(now);
  Tell((quiet && now - *quiet >= kNotAnsweringMs) || HoldsAnEarlierCall());
  if (!quiet || now < GiveUpAt(*quiet)) return true;
  GiveUp();
  Tell(false);
  return false;
}

std::int64_t DestinationDisk::GiveUpAt(std::int64_t quietSince) const {
  const std::int64_t since = std::max(quietSince, _since);
  std::int64_t at = since + PatienceMs();
  if (const std::int64_t hurried = _hurriedAt.load(std::memory_order_acquire); hurried >= 0)
    at = std::min({at, std::max(since, hurried) + kAfterStopMs, hurried + PatienceMs()});
  return at;
}

void DestinationDisk::Hurry() {
  std::int64_t unset = -1;
  _hurriedAt.compare_exchange_strong(unset, Milliseconds(), std::memory_order_acq_rel);
}

void DestinationDisk::GiveUp() {
  _givenUp->store(true, std::memory_order_release);
}

bool DestinationDisk::NotAnswering() const {
  const std::int64_t now = Milliseconds();
  const std::optional<std::int64_t> quiet = _lane->QuietSince(now);
  return quiet && now - *quiet >= kNotAnsweringMs;
}

bool DestinationDisk::HoldsAnEarlierCall() const {
  const std::optional<std::int64_t> oldest = _lane->Calls().OldestSince();
  return oldest && *oldest < _since && Milliseconds() - *oldest >= kNotAnsweringMs;
}

void DestinationDisk::AwaitChanges() const {
  _lane->Calls().AwaitNoChanges();
}

void DestinationDisk::CleanUpOnceBack(std::function<void()> cleanUp) {
  _lane->CleanUpOnceBack(std::move(cleanUp));
}

// Counted as a call: a close may wait for the disk.
void DestinationDisk::HandOver(std::function<void()> drop) {
  std::function<void()> task = [lane = _lane, drop = std::move(drop)]() mutable {
    const CallsInFlight::Scope inCall(lane->Calls());
    drop();
    drop = nullptr;
  };
  if (_lane->Post(task) || SpareThread::Run(task)) return;
  static auto* const lock = new std::mutex;
  static auto* const kept = new std::vector<std::function<void()>>;
  const std::lock_guard held(*lock);
  kept->push_back(std::move(task));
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
