#include "Lifetime.h"

#include "Cooperative.h"
#include "FiberScheduler.h"

#include <algorithm>
#include <exception>

namespace platform {

void LifetimeState::FreeIfEmpty() {
  if (!Closing || Inside > 0 || !WhenFree) return;
  const std::function<void()> free = std::move(WhenFree);
  WhenFree = nullptr;
  free();
}

Lifetime::Lifetime() : _state(std::make_shared<LifetimeState>()) {}

Lifetime::~Lifetime() {
  _state->Closing = true;
  _state->WhenFree = nullptr;
  Scheduler& s = Scheduler::Get();
  while (!_state->Fibers.empty()) {
    Fiber* fiber = _state->Fibers.back();
    if (fiber == s.Current()) std::terminate();
    s.Unwind(fiber);
    // Its scopes left the list as it unwound; a fiber that was never started leaves nothing to unwind.
    auto& fibers = _state->Fibers;
    fibers.erase(std::remove(fibers.begin(), fibers.end(), fiber), fibers.end());
  }
}

void Lifetime::Close(std::function<void()> whenFree) {
  if (_state->Closing) return;
  _state->Closing = true;
  _state->WhenFree = std::move(whenFree);
  Scheduler& s = Scheduler::Get();
  for (Fiber* fiber : std::vector<Fiber*>(_state->Fibers))
    if (fiber != s.Current()) s.Wake(fiber);
  // The running fiber closed what it works for: its next Yield ends it.
  if (HasRunningFiberInside()) detail::gSliceUsedUp.store(true, std::memory_order_relaxed);
  _state->FreeIfEmpty();
}

bool Lifetime::IsClosing() const {
  return _state->Closing;
}

int Lifetime::Inside() const {
  return _state->Inside;
}

bool Lifetime::HasRunningFiberInside() const {
  Fiber* fiber = Scheduler::Get().Current();
  const auto& fibers = _state->Fibers;
  return fiber && std::find(fibers.begin(), fibers.end(), fiber) != fibers.end();
}

} // namespace platform
