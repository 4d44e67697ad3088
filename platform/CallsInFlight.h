#pragma once
// The calls under way to one device or disk, on whichever threads make them,
// and since when: what tells that it does not answer. A call that lasts long
// is the device's doing, never the caller's: the oldest call under way is
// what a page waits for. Each call that ends is an answer, a sign that the
// device works; so is whatever else its owner notes as one (SignOfWork).
//
// A call that changes what the disk holds (a file put in place) is marked so:
// a program that ends waits for those to come back, since what they leave
// behind is only known once they have (the others leave nothing to count).

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

class CallsInFlight {
public:
  // Counts as a call under way while it lives.
  class Scope {
  public:
    // `signOfWork`: its end tells that the device works; a look that the
    // system may answer from what it knows (a folder's facts) tells nothing.
    explicit Scope(CallsInFlight& calls, bool changesTheDisk = false, bool signOfWork = true);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    CallsInFlight& _calls;
    std::uint64_t _id;
    bool _signOfWork;
  };

  CallsInFlight() = default;
  CallsInFlight(const CallsInFlight&) = delete;
  CallsInFlight& operator=(const CallsInFlight&) = delete;

  // When the oldest call under way began (Milliseconds()); nothing while none is.
  std::optional<std::int64_t> OldestSince() const;
  // Since when the calls under way have had no answer: the later of the
  // oldest one's start and the last sign of work. Nothing while none is.
  std::optional<std::int64_t> QuietSince() const;
  // The device showed that it works, though no call ended (Milliseconds()).
  void SignOfWork(std::int64_t at);
  // Whether a call is under way.
  bool Any() const;
  // Blocks until no call that changes what the disk holds is under way.
  void AwaitNoChanges() const;

private:
  struct Call {
    std::uint64_t Id;
    std::int64_t Since;
    bool Changes;
  };
  std::uint64_t Enter(bool changes);
  void Leave(std::uint64_t id, bool signOfWork);

  mutable std::mutex _lock;
  mutable std::condition_variable _ended; // a change, or the last call
  std::vector<Call> _calls;               // in the order they began
  std::uint64_t _next = 0;
  std::int64_t _lastSign = -1; // the last answer, or other sign of work
};

} // namespace platform
