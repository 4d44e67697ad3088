/*
 * A scope registers its fiber with the lifetime's shared state and links itself above the fiber's
 * innermost scope. This forms a chain that Cancelled walks outward. A shield cuts the chain below
 * the lifetime's scope and restores it when the shield ends.
 */
#include "CancellationScope.h"

#include "FiberScheduler.h"
#include "Lifetime.h"

#include <algorithm>

namespace platform {

CancellationScope::CancellationScope(Lifetime& lifetime)
    : _state(lifetime._state), _fiber(Scheduler::Get().Current()) {
  // Work for what is closed already ends before it starts.
  if (_fiber && _state->Closing) throw FiberCancelled{};
  ++_state->Inside;
  if (!_fiber) return;
  _state->Fibers.push_back(_fiber);
  _outer = _fiber->Innermost;
  _fiber->Innermost = this;
}

CancellationScope::~CancellationScope() {
  if (_fiber) {
    _fiber->Innermost = _outer;
    auto& fibers = _state->Fibers;
    // Searched from the back: one fiber is listed once per nested scope, and the latest entry is
    // this scope's.
    const auto at = std::find(fibers.rbegin(), fibers.rend(), _fiber);
    if (at != fibers.rend()) fibers.erase(std::next(at).base());
  }
  --_state->Inside;
  _state->FreeIfEmpty();
}

bool CancellationScope::Cancelled() const {
  for (const CancellationScope* scope = this; scope; scope = scope->_outer)
    if (scope->_state->Closing) return true;
  return false;
}

CancellationShield::CancellationShield(const Lifetime& lifetime) {
  Fiber* fiber = Scheduler::Get().Current();
  if (!fiber) return;
  for (CancellationScope* scope = fiber->Innermost; scope; scope = scope->_outer) {
    if (scope->_state != lifetime._state) continue;
    _fiber = fiber;
    _innermost = fiber->Innermost;
    // Innermost now points past the matching scope, so Cancelled and switch points skip it and
    // every scope opened inside it.
    fiber->Innermost = scope->_outer;
    return;
  }
}

CancellationShield::~CancellationShield() {
  if (_fiber) _fiber->Innermost = _innermost;
}

} // namespace platform
