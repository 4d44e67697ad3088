#pragma once
// The disk copied to, waited for as a device is: a USB stick that hangs in a
// write, a network folder that stops answering, a FUSE driver that holds a
// call. Every call a copy makes to it goes through here, so that one place
// knows what the disk keeps waiting, tells it, and decides when the copy
// stops waiting.
//
// Two ways in. A worker thread makes its own calls (a write, a commit, a
// flush) inside an OwnCall: no hand-off, no thread, nothing added while the
// disk answers. Everything else (the window's thread, which must never wait
// for a disk; a program's main thread, which must keep its own time) asks
// Call: the call is made on the disk's own thread, one for every copy to the
// same folder in the process, serving one call after the other, while the
// caller waits parked (a fiber) or blocked (any other thread) as long as its
// patience lasts. A call behind one the disk holds waits behind it: a disk
// that stops answering keeps that one thread, never a thread per call.
//
// Patience is counted from the disk's last sign of work, never from the
// oldest call under way: any call of it that answered (each a copy's own
// thread makes, each made on the disk's thread), and, for a disk on a block
// device, its count of sectors written moving (DiskLane). A slow stick that
// answers a flush every second is waited for as long as it works; only a
// disk that shows no sign is told as not answering (after kNotAnsweringMs,
// to the running fiber's wait notice, WaitNotice, and to Told) and given up
// on, after PatienceMs() without a sign, or once the copy was stopped (Hurry)
// kAfterStopMs without one and PatienceMs() after the stop at the latest.
// Both are counted from the copy's own start at the earliest: a copy that
// begins behind a call an earlier copy left waiting gets its full patience.
//
// A give-up means, here and nowhere else: nothing more is asked of the disk
// by this copy, not even the calls it queued before (OwnCall is refused, Call
// answers nothing); a call that comes back afterwards undoes what it made;
// what the copy leaves to tidy (an empty folder) is done once the held calls
// have come back (CleanUpOnceBack), by the disk's thread, which nobody waits
// for while the program runs, and which a program that ends waits for a
// bounded while (ProgramEndWaits). Where the system starts no thread for the
// disk, a call asked on the window's thread is refused rather than made there
// (ThreadRefused): the copy ends, told why.

#include "CallsInFlight.h"
#include "WindowThread.h"

#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

class DiskLane;

class DestinationDisk {
public:
  static constexpr int kNotAnsweringMs = 2000;
  static constexpr int kDefaultPatienceMs = 20000;
  static constexpr int kAfterStopMs = 2000;
  // How long a copy waits without a sign of work: kDefaultPatienceMs, or what
  // the environment variable SNAPWICK_DISK_PATIENCE_MS says (tests).
  static int PatienceMs();
  // The kind of its thread, for the tests' refusals (ThreadStart.h).
  static constexpr const char* kThread = "destination disk";

  // One copy's way to the disk that holds `folder` (where the copy's own
  // folder goes): copies to the same folder share its calls and its thread.
  static std::shared_ptr<DestinationDisk> For(const QString& folder);
  ~DestinationDisk();
  DestinationDisk(const DestinationDisk&) = delete;
  DestinationDisk& operator=(const DestinationDisk&) = delete;

  // A call the calling thread makes itself, counted while it lives. Refused
  // once the copy gave up on the disk: the caller makes none.
  class OwnCall {
  public:
    explicit OwnCall(DestinationDisk& disk, bool changesTheDisk = false);
    ~OwnCall();
    OwnCall(const OwnCall&) = delete;
    OwnCall& operator=(const OwnCall&) = delete;
    bool Refused() const { return !_scope; }

  private:
    DiskLane& _lane;
    std::optional<CallsInFlight::Scope> _scope;
  };

  // What `call` returns, made on the disk's thread; nothing once the copy gave
  // up on the disk, before or while it waited. `call` owns what it uses: given
  // up on, it goes on alone, and what it returns ends on the disk's thread.
  template <class F> std::optional<std::invoke_result_t<F&>> Call(F call) {
    return Ask(std::move(call), true);
  }
  // The same for a look that the system may answer from what it knows (the
  // facts of a folder it holds): its answer is no sign that the disk works.
  template <class F> std::optional<std::invoke_result_t<F&>> Look(F call) {
    return Ask(std::move(call), false);
  }

  // False once the copy gave up on the disk, which it does here when its
  // patience has run out; tells the wait notice as the disk stops or starts
  // showing signs of work. Asked by the copy while it waits for its workers.
  bool Answers();
  // The copy was stopped: from now on the disk gets kAfterStopMs without a
  // sign of work, and PatienceMs() in all.
  void Hurry();
  // Nothing more is asked of the disk by this copy. Any thread.
  void GiveUp();
  bool GivenUp() const { return _givenUp->load(std::memory_order_acquire); }
  // The copy gave up because the system would start no thread for a call
  // asked on the window's thread, not because the disk did not answer.
  bool ThreadRefused() const { return _threadRefused.load(std::memory_order_acquire); }
  // The calls under way have gone kNotAnsweringMs without a sign of work.
  bool NotAnswering() const;
  // The disk holds a call that an earlier copy made: under way since before
  // this copy began, for kNotAnsweringMs at least, whatever answered since (a
  // disk that holds a copy's writes may answer the next copy's new folder).
  // While it does, the copy is told that the disk is not answering.
  bool HoldsAnEarlierCall() const;
  // Blocks until no call that puts something in place on the disk is under
  // way (a file put in place, a call on the disk's own thread): what a
  // program that ends still has to undo is known only then, and the process
  // could not end while the disk holds a thread anyway.
  void AwaitChanges() const;

  // `cleanUp` (which owns what it uses) is made on the disk's thread once no
  // call to the disk is under way, whichever copy made it: what a copy that
  // gave up leaves to tidy goes once the disk answers again. Nobody waits.
  void CleanUpOnceBack(std::function<void()> cleanUp);
  // Lets go of `held` (a folder held open) on the disk's thread where its
  // last close is asked on the window's thread: a close may wait for the
  // disk. Where no thread starts, it is kept until the program ends.
  template <class T> void LetGo(T&& held);

  // Told, where Answers runs, whether the disk has kept a call waiting
  // kNotAnsweringMs: for a program without a fiber's wait notice.
  std::function<void(bool notAnswering)> Told;
  // The folder the copy goes to, for messages.
  const QString& Folder() const { return _folder; }

private:
  struct Done;
  DestinationDisk(std::shared_ptr<DiskLane> lane, QString folder);
  template <class F> std::optional<std::invoke_result_t<F&>> Ask(F call, bool signOfWork);
  // Makes `call` with `outcome` (its record, freed with `free`) on the disk's
  // thread; what keeps the record while it is read, or null once given up.
  std::shared_ptr<void> Make(std::function<void(void*)> call, void* outcome, void (*free)(void*),
                             bool signOfWork);
  static void* OutcomeOf(const std::shared_ptr<void>& kept);
  bool AwaitAnswer(Done& done);
  std::int64_t GiveUpAt(std::int64_t quietSince) const;
  void Tell(bool notAnswering);
  void HandOver(std::function<void()> drop);

  std::shared_ptr<DiskLane> _lane;
  const QString _folder;
  const std::int64_t _since; // when this copy began to use the disk
  std::atomic<std::int64_t> _hurriedAt{-1};
  // Shared with the calls queued: one that comes to its turn after the give-up asks nothing.
  std::shared_ptr<std::atomic<bool>> _givenUp;
  std::atomic<bool> _threadRefused{false};
  bool _noticeTold = false;       // on the fiber that waits
  std::atomic<bool> _told{false}; // by Told
};

namespace detail {
// What a call on the disk's thread returned or threw.
template <class Result> struct DiskCallOutcome {
  std::optional<Result> Returned;
  std::exception_ptr Thrown;
  static void* Make() { return new DiskCallOutcome; }
  static void Free(void* outcome) { delete static_cast<DiskCallOutcome*>(outcome); }
};
} // namespace detail

// The outcome is kept by the call's own record, of one type for every call
// (no shared pointer of a type of its own per call): a check of a sanitizer
// that meets a type for the first time needs descriptors, and a copy that has
// run out of them still makes its calls.
template <class F> std::optional<std::invoke_result_t<F&>> DestinationDisk::Ask(F call, bool signOfWork) {
  using Result = std::invoke_result_t<F&>;
  static_assert(!std::is_void_v<Result>, "the call tells what it did");
  using Outcome = detail::DiskCallOutcome<Result>;
  const std::shared_ptr<void> kept = Make(
      [call = std::move(call)](void* into) mutable {
        Outcome& outcome = *static_cast<Outcome*>(into);
        try {
          outcome.Returned.emplace(call());
        } catch (...) {
          outcome.Thrown = std::current_exception();
        }
      },
      Outcome::Make(), &Outcome::Free, signOfWork);
  if (!kept) return std::nullopt;
  Outcome& outcome = *static_cast<Outcome*>(OutcomeOf(kept));
  // Taken out of the record before it is thrown: the disk's thread may free
  // the record last, and the error must end on the thread that caught it.
  if (outcome.Thrown) std::rethrow_exception(std::exchange(outcome.Thrown, nullptr));
  return std::move(outcome.Returned);
}

// Only the task holds `held`: it ends where the task ends.
template <class T> void DestinationDisk::LetGo(T&& held) {
  if (!OnWindowThread()) {
    [[maybe_unused]] const std::decay_t<T> dropped(std::forward<T>(held));
    return;
  }
  HandOver(
      [kept = std::make_shared<std::optional<std::decay_t<T>>>(std::forward<T>(held))] { kept->reset(); });
}

} // namespace platform
