#pragma once
// The calls under way to one device or disk, on whichever threads make them,
// and since when: what tells that it does not answer. A call that lasts long
// is the device's doing, never the caller's: the oldest call under way is
// what a page waits for.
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
    explicit Scope(CallsInFlight& calls, bool changesTheDisk = false);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    CallsInFlight& _calls;
    std::uint64_t _id;
  };

  CallsInFlight() = default;
  CallsInFlight(const CallsInFlight&) = delete;
  CallsInFlight& operator=(const CallsInFlight&) = delete;

  // When the oldest call under way began (Milliseconds()); nothing while none is.
  std::optional<std::int64_t> OldestSince() const;
  // Blocks until no call that changes what the disk holds is under way.
  void AwaitNoChanges() const;
  // Blocks until no call at all is under way, for `ms` at most: whether none is.
  bool AwaitNone(int ms) const;

private:
  struct Call {
    std::uint64_t Id;
    std::int64_t Since;
    bool Changes;
  };
  std::uint64_t Enter(bool changes);
  void Leave(std::uint64_t id);

  mutable std::mutex _lock;
  mutable std::condition_variable _ended; // a change, or the last call
  std::vector<Call> _calls; // in the order they began
  std::uint64_t _next = 0;
};

} // namespace platform
