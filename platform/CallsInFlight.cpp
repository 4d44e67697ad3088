/*
 * Each Scope adds its call to a list kept in start order under one mutex, and removes it when the
 * Scope ends. The queries read the list's front as the oldest call. AwaitNoChanges waits on a
 * condition that Leave signals.
 */
#include "CallsInFlight.h"

#include "Cooperative.h"

#include <algorithm>
#include <chrono>

namespace platform {

CallsInFlight::Scope::Scope(CallsInFlight& calls, bool changesTheDisk, bool signOfWork)
    : _calls(calls), _id(calls.Enter(changesTheDisk)), _signOfWork(signOfWork) {}

CallsInFlight::Scope::~Scope() {
  _calls.Leave(_id, _signOfWork);
}

std::uint64_t CallsInFlight::Enter(bool changes) {
  const std::lock_guard lock(_lock);
  // Ids start at 1 and only grow. The list stays in start order because each entry is appended
  // under the lock.
  _calls.push_back({++_next, Milliseconds(), changes});
  return _next;
}

// Calls mostly end in the order they began: the search is short.
void CallsInFlight::Leave(std::uint64_t id, bool signOfWork) {
  bool waitedFor = false;
  {
    const std::lock_guard lock(_lock);
    const auto call = std::find_if(_calls.begin(), _calls.end(), [id](const Call& c) { return c.Id == id; });
    if (call == _calls.end()) return;
    waitedFor = call->Changes;
    _calls.erase(call);
    if (signOfWork) _lastSign = std::max(_lastSign, Milliseconds());
    waitedFor = waitedFor || _calls.empty();
  }
  // Notified only after the lock is released, and only when a disk-changing call ended or the last
  // call did: no other end can change what AwaitNoChanges waits for.
  if (waitedFor) _ended.notify_all();
}

std::optional<std::int64_t> CallsInFlight::OldestSince() const {
  const std::lock_guard lock(_lock);
  if (_calls.empty()) return std::nullopt;
  return _calls.front().Since;
}

std::optional<std::int64_t> CallsInFlight::QuietSince() const {
  const std::lock_guard lock(_lock);
  if (_calls.empty()) return std::nullopt;
  // Example: the oldest call started at 1000 and the last sign came at 1500, so it is quiet since
  // 1500. A sign older than that start, or none (-1), gives 1000.
  return std::max(_calls.front().Since, _lastSign);
}

void CallsInFlight::SignOfWork(std::int64_t at) {
  const std::lock_guard lock(_lock);
  _lastSign = std::max(_lastSign, at);
}

bool CallsInFlight::Any() const {
  const std::lock_guard lock(_lock);
  return !_calls.empty();
}

void CallsInFlight::AwaitNoChanges() const {
  std::unique_lock lock(_lock);
  _ended.wait(lock, [this] {
    return std::none_of(_calls.begin(), _calls.end(), [](const Call& c) { return c.Changes; });
  });
}

} // namespace platform
