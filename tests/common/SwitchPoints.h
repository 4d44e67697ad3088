#pragma once
// For the tests that act on a page at every point where its work gives way:
// holds the fiber that works inside the page at its n-th switch point (every
// Yield is one while this is in place) until the test has acted on the page
// (closed it, quit, pressed a key), and counts the points the work reached.

#include "Completion.h"
#include "Cooperative.h"

#include <functional>

class SwitchPoints {
public:
  // `inside`: whether the running fiber works for the page watched now.
  SwitchPoints(std::function<bool()> inside, int holdAt) : _inside(std::move(inside)), _holdAt(holdAt) {
    platform::SetSwitchPointHook([this] { AtPoint(); });
  }
  ~SwitchPoints() {
    platform::SetSwitchPointHook({});
    Release();
  }
  SwitchPoints(const SwitchPoints&) = delete;
  SwitchPoints& operator=(const SwitchPoints&) = delete;

  // True once the work was held at point n (it may have ended there since).
  bool Held() const { return _held; }
  int Reached() const { return _reached; }
  // Lets held work go on where closing the page did not end it.
  void Release() {
    if (_holding) _holding->Set();
  }

private:
  void AtPoint() {
    if (!_inside() || ++_reached != _holdAt) return;
    platform::Completion holding;
    struct Forget {
      platform::Completion*& at;
      ~Forget() { at = nullptr; }
    } forget{_holding};
    _holding = &holding;
    _held = true;
    // Closing the page ends the work right here.
    holding.Wait(10 * 60 * 1000);
  }

  std::function<bool()> _inside;
  int _holdAt;
  int _reached = 0;
  bool _held = false;
  platform::Completion* _holding = nullptr;
};
